talvero_add_test(NAME test_core_update
  SOURCES update_test.cpp
  LIBS core_update core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120)

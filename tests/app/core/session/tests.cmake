talvero_add_test(NAME test_auth_controller SOURCES auth_controller_test.cpp
  LIBS core_session fake_panel_lib test_fakes TIMEOUT 120)

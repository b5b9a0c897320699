talvero_add_test(NAME test_auth_controller SOURCES auth_controller_test.cpp
  LIBS core_session test_panel_world TIMEOUT 120)

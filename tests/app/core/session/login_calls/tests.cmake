talvero_add_test(NAME test_login_calls SOURCES login_calls_test.cpp
  LIBS core_session test_panel_world TIMEOUT 120)

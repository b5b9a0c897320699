talvero_add_test(NAME test_login_calls SOURCES login_calls_test.cpp
  LIBS core_session fake_panel_lib test_fakes TIMEOUT 120)

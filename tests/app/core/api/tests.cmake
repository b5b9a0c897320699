talvero_add_test(NAME test_api_client
  SOURCES api_client_test.cpp subscriptions_repository_test.cpp
  LIBS core_api core_subscriptions core_settings core_records fake_panel_lib connect_proxy_lib test_fakes
  TIMEOUT 120)

talvero_add_test(NAME test_api_client
  SOURCES api_client_test.cpp subscriptions_repository_test.cpp
  LIBS core_api core_subscriptions core_settings core_records fake_panel_lib connect_proxy_lib test_fakes
  TIMEOUT 120)
talvero_add_test(NAME test_repository_answers
  SOURCES repository_answers_test.cpp
  LIBS core_api core_session core_paid org_panel services_chat_backup services_proxy_sealed store_announcements
       store_gifts store_payments store_wallet core_settings fake_panel_lib test_fakes
  TIMEOUT 120)

talvero_add_test(NAME test_proxy_page_view_model
  SOURCES proxy_page_view_model_test.cpp
  LIBS services_proxy_page core_settings proxy_fixtures proxy_fixtures_seal test_fakes
  TIMEOUT 240
  RESOURCE_LOCK keyring)
talvero_add_test(NAME test_proxy_page
  SOURCES proxy_page_test.cpp
  LIBS services_proxy_page_ui ui_nav core_settings proxy_fixtures proxy_fixtures_seal test_fakes test_page_window test_ui_support GTK
  TIMEOUT 240
  RESOURCE_LOCK keyring)

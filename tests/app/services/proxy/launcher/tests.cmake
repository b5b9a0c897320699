talvero_add_test(NAME test_proxy_launcher
  SOURCES core_launcher_test.cpp
  LIBS services_proxy_launcher proxy_fixtures
  TIMEOUT 120)
talvero_add_test(NAME test_proxy_config
  SOURCES share_link_test.cpp
  LIBS services_proxy_launcher)

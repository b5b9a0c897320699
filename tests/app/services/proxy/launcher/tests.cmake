talvero_add_test(NAME test_proxy_launcher
  SOURCES core_launcher_test.cpp
  LIBS services_proxy_launcher proxy_fixtures
  TIMEOUT 120)

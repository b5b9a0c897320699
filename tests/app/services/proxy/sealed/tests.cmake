talvero_add_test(NAME test_proxy_sealed
  SOURCES proxy_repository_test.cpp
  LIBS services_proxy_sealed core_settings proxy_fixtures proxy_fixtures_seal test_fakes
  TIMEOUT 120
  RESOURCE_LOCK keyring)

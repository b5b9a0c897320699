talvero_add_test(NAME test_proxy_controller
  SOURCES proxy_controller_test.cpp
  LIBS services_proxy_controller core_settings proxy_fixtures proxy_fixtures_seal test_fakes
  TIMEOUT 180
  RESOURCE_LOCK keyring)

talvero_add_test(NAME test_proxy_probes
  SOURCES probes_test.cpp
  LIBS services_proxy_controller core_settings proxy_fixtures proxy_fixtures_seal test_fakes
  TIMEOUT 180
  RESOURCE_LOCK keyring)

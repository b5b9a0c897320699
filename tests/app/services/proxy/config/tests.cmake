talvero_add_test(NAME test_proxy_config
  SOURCES share_link_test.cpp
  LIBS services_proxy_config)

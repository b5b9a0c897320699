# Share links, the proxy core's configuration, its path and its loopback ports.
talvero_module(NAME services_proxy_config LAYER logic
  SOURCES share_link.cpp core_config.cpp ports.cpp)

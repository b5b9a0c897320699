# The proxy core: share links, its configuration, its path, its loopback
# ports and the child process.
talvero_module(NAME services_proxy_launcher LAYER logic
  SOURCES share_link.cpp core_config.cpp ports.cpp core_launcher.cpp
  DEPS core_async)

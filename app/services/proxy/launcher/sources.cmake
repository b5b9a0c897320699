talvero_module(NAME services_proxy_launcher LAYER logic
  SOURCES core_launcher.cpp
  DEPS core_async services_proxy_config)

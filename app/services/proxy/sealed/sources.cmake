talvero_module(NAME services_proxy_sealed LAYER logic
  SOURCES proxy_repository.cpp
  DEPS core_async core_api core_records core_device_key services_proxy_launcher)

talvero_module(NAME services_proxy_controller LAYER logic
  SOURCES proxy_controller.cpp proxy_probes.cpp ping_results.cpp
  DEPS core_async core_api core_settings core_notifiers core_format services_proxy_launcher services_proxy_sealed)

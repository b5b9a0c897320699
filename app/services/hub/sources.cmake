talvero_module(NAME services_hub LAYER logic SOURCES open_service_hub.cpp DEPS core_records core_notifiers)
talvero_module(NAME services_hub_ui LAYER ui SOURCES open_service_in_app.cpp
  DEPS services_hub core_subscriptions core_api frame_nav)

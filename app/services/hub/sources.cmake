talvero_module(NAME services_hub LAYER logic SOURCES open_service_hub.cpp open_service_in_app.cpp
  DEPS core_records core_notifiers core_subscriptions core_api core_async ui_in_app_navigator)

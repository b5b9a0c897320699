talvero_module(NAME services_hub LAYER logic SOURCES open_service_hub.cpp DEPS core_records core_notifiers)

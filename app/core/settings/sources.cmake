talvero_module(NAME core_settings LAYER logic SOURCES settings_store.cpp DEPS core_async)

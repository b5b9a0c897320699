talvero_module(NAME core_settings LAYER logic SOURCES settings_store.cpp settings_file.cpp install_id.cpp DEPS core_async)

talvero_module(NAME core_device_key LAYER logic SOURCES device_key_client.cpp DEPS core_async)

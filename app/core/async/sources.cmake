talvero_module(NAME core_async LAYER logic SOURCES cancellation.cpp suspension.cpp task_core.cpp awaiters.cpp clock.cpp)

talvero_module(NAME core_async LAYER logic SOURCES task.cpp)

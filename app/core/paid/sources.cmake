talvero_module(NAME core_paid LAYER logic
  SOURCES paid_call.cpp
  DEPS core_api core_notifiers core_async)

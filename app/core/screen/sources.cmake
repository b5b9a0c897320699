talvero_module(NAME core_screen LAYER logic
  SOURCES screen_model.cpp
  DEPS core_api core_notifiers core_async)

talvero_module(NAME store_gifts LAYER logic
  SOURCES gifts_records.cpp gifts_repository.cpp gift_look.cpp gifts_flow.cpp
  DEPS core_api core_async core_records core_format core_notifiers frame_theme_logic)

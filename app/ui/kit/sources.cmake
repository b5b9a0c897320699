talvero_module(NAME frame_kit_logic LAYER logic
  SOURCES kit_logic.cpp
  DEPS frame_theme_logic)
talvero_module(NAME frame_kit LAYER ui
  SOURCES kit_base.cpp components.cpp layout.cpp states.cpp paint.cpp accessible_states.cpp
  DEPS frame_kit_logic frame_theme core_format core_async)

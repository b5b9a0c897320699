talvero_module(NAME ui_kit_logic LAYER logic
  SOURCES kit_logic.cpp
  DEPS ui_theme_logic)
talvero_module(NAME ui_kit LAYER ui
  SOURCES kit_base.cpp components.cpp layout.cpp lazy_column.cpp states.cpp paint.cpp accessible_states.cpp
  HEADERS style_classes.h
  DEPS ui_kit_logic ui_theme core_format core_async)

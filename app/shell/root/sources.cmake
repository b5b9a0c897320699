talvero_module(NAME frame_root LAYER logic
  SOURCES root_rules.cpp
  DEPS core_session core_api frame_theme_logic)
# The logo is its own small module: the title bar shows it too.
talvero_module(NAME frame_app_logo LAYER ui
  SOURCES app_logo.cpp
  DEPS frame_theme_logic)
talvero_module(NAME frame_root_ui LAYER ui
  SOURCES splash_screen.cpp offline_screen.cpp auth_gate.cpp app_root.cpp in_app_navigator.cpp
  DEPS frame_root frame_app_logo frame_window frame_nav frame_kit frame_theme core_session services_hub)

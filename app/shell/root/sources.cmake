talvero_module(NAME shell_root LAYER logic
  SOURCES root_rules.cpp
  DEPS core_session core_api ui_theme_logic)
# The logo is its own small module: the title bar shows it too.
talvero_module(NAME shell_app_logo LAYER ui
  SOURCES app_logo.cpp
  DEPS ui_theme_logic)
talvero_module(NAME shell_root_ui LAYER ui
  SOURCES splash_screen.cpp offline_screen.cpp auth_gate.cpp app_root.cpp
  DEPS shell_root shell_app_logo shell_window ui_nav ui_kit ui_theme core_session services_hub)
# The shell's side of the navigator that app/ui/nav declares.
talvero_module(NAME shell_navigator LAYER ui
  SOURCES in_app_navigator.cpp
  DEPS ui_nav ui_navigator
  IMPLEMENTS ui_navigator)

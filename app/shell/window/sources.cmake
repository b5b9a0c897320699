talvero_module(NAME shell_window_logic LAYER logic
  SOURCES window_channel.cpp title_bar_hooks.cpp
  DEPS core_notifiers core_format core_async)
talvero_module(NAME shell_window LAYER ui
  SOURCES window_drag.cpp title_bar_controls.cpp title_bar.cpp resize_edges.cpp window_frame.cpp key_button.cpp
  DEPS shell_window_logic shell_app_logo ui_kit ui_nav ui_theme services_hub)

talvero_module(NAME frame_window_logic LAYER logic
  SOURCES window_channel.cpp title_bar_hooks.cpp
  DEPS core_notifiers core_format core_async)
talvero_module(NAME frame_window LAYER ui
  SOURCES window_frame.cpp key_button.cpp
  DEPS frame_window_logic frame_app_logo frame_kit frame_nav frame_theme services_hub)

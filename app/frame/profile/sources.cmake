talvero_module(NAME frame_profile_logic LAYER logic
  SOURCES profile_view_model.cpp
  DEPS core_session core_format core_records core_async)
talvero_module(NAME frame_profile LAYER ui
  SOURCES profile_pages.cpp
  DEPS frame_profile_logic frame_login frame_kit frame_nav frame_theme)

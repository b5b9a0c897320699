talvero_module(NAME frame_profile LAYER logic
  SOURCES profile_view_model.cpp
  DEPS core_screen core_session core_format core_records core_async)
talvero_module(NAME frame_profile_ui LAYER ui
  SOURCES profile_page.cpp account_page.cpp
  DEPS frame_profile frame_login_ui frame_kit frame_nav frame_theme)

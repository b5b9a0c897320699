talvero_module(NAME frame_login_logic LAYER logic
  SOURCES login_view_model.cpp
  DEPS core_session core_device_key core_format core_records core_async)
talvero_module(NAME frame_login LAYER ui
  SOURCES login_hero.cpp login_page.cpp device_limit_dialog.cpp
  DEPS frame_login_logic frame_kit frame_nav frame_theme)

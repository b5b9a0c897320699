talvero_module(NAME frame_login LAYER logic
  SOURCES login_view_model.cpp
  DEPS core_screen core_session core_device_key core_format core_records core_async)
talvero_module(NAME frame_login_ui LAYER ui
  SOURCES login_hero_card.cpp login_page.cpp device_limit_dialog.cpp
  DEPS frame_login frame_kit frame_nav frame_theme core_format)

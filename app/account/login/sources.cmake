talvero_module(NAME account_login LAYER logic
  SOURCES login_view_model.cpp
  DEPS core_screen core_session core_device_key core_format core_records core_async)
talvero_module(NAME account_login_ui LAYER ui
  SOURCES login_hero_card.cpp login_page.cpp device_limit_dialog.cpp
  DEPS account_login ui_kit ui_nav ui_theme core_format)

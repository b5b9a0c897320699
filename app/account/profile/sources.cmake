talvero_module(NAME account_profile LAYER logic
  SOURCES profile_view_model.cpp account_view_model.cpp
  DEPS core_screen core_session core_format core_records core_async)
talvero_module(NAME account_profile_ui LAYER ui
  SOURCES profile_page.cpp account_page.cpp
  DEPS account_profile account_login_ui ui_kit ui_nav ui_theme)

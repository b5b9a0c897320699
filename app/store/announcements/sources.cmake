talvero_module(NAME store_announcements LAYER logic
  SOURCES announcements_records.cpp announcements_repository.cpp announcement_look.cpp announcements_view_model.cpp
  DEPS core_api core_async core_records core_format core_notifiers core_screen ui_theme_logic)
talvero_module(NAME store_announcements_ui LAYER ui
  SOURCES announcements_page.cpp
  DEPS store_announcements ui_kit ui_theme)

talvero_module(NAME store_announcements LAYER logic
  SOURCES announcements_records.cpp announcements_repository.cpp announcement_look.cpp
  DEPS core_api core_async core_records core_format core_notifiers frame_theme_logic)

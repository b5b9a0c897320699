talvero_module(NAME services_chat_backup LAYER logic
  SOURCES chat_backup_records.cpp chat_backup_repository.cpp chat_backup_view_model.cpp
  DEPS core_subscriptions core_records core_screen core_api core_async)
talvero_module(NAME services_chat_backup_ui LAYER ui
  SOURCES chat_backup_page.cpp
  DEPS services_chat_backup ui_kit ui_theme core_format core_records)

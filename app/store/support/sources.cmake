talvero_module(NAME store_support LAYER logic
  SOURCES support_records.cpp support_repository.cpp support_view_model.cpp
  DEPS core_api core_async core_records core_notifiers core_screen)
talvero_module(NAME store_support_ui LAYER ui
  SOURCES support_page.cpp
  DEPS store_support ui_kit ui_nav ui_theme)

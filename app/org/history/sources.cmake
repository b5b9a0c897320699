talvero_module(NAME org_history LAYER logic
  SOURCES history_paging.cpp history_view_model.cpp
  DEPS org_panel services_hub core_api core_records core_format core_screen)
talvero_module(NAME org_history_ui LAYER ui
  SOURCES history_page.cpp
  DEPS org_history org_sheets_ui ui_kit ui_nav ui_theme ui_navigator core_format)

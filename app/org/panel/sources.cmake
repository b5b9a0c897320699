talvero_module(NAME org_panel LAYER logic
  SOURCES org_records.cpp org_history_records.cpp org_repository.cpp org_actions.cpp org_rules.cpp
          org_panel_view_model.cpp
  DEPS core_api core_async core_records core_format core_notifiers core_screen core_paid ui_theme_logic)
# The sheets and small pieces that the members list shares with the accounts.
talvero_module(NAME org_sheets_ui LAYER ui
  SOURCES org_sheets.cpp
  DEPS org_panel ui_kit ui_nav ui_theme)
talvero_module(NAME org_panel_ui LAYER ui
  SOURCES org_apply_form.cpp org_admin_section.cpp org_panel_page.cpp
  DEPS org_panel org_sheets_ui org_members_ui org_history_ui ui_kit ui_nav ui_theme ui_navigator
       services_hub core_format core_notifiers)

talvero_module(NAME org_members LAYER logic
  SOURCES members_rules.cpp
  DEPS org_panel core_records core_format ui_theme_logic)
talvero_module(NAME org_members_ui LAYER ui
  SOURCES members_section.cpp
  DEPS org_members org_sheets_ui ui_kit ui_nav ui_theme)

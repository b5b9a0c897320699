talvero_module(NAME org_members LAYER logic
  SOURCES members_rules.cpp
  DEPS org_panel core_records core_format frame_theme_logic)
talvero_module(NAME org_members_ui LAYER ui
  SOURCES members_section.cpp
  DEPS org_members org_sheets_ui frame_kit frame_nav frame_theme)

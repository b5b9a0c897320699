talvero_module(NAME org_members LAYER logic
  SOURCES members_rules.cpp
  DEPS org_panel core_records core_format frame_theme_logic)

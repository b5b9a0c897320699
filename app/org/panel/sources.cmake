talvero_module(NAME org_panel LAYER logic
  SOURCES org_records.cpp org_history_records.cpp org_repository.cpp org_actions.cpp org_rules.cpp
  DEPS core_api core_async core_records core_format core_notifiers frame_theme_logic)

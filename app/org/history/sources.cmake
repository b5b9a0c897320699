talvero_module(NAME org_history LAYER logic
  SOURCES history_paging.cpp
  DEPS org_panel services_hub core_api core_records core_format)

talvero_module(NAME core_update LAYER logic
  SOURCES update_repository.cpp update_check.cpp
  DEPS core_api core_async core_format core_records core_notifiers)

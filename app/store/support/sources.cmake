talvero_module(NAME store_support LAYER logic
  SOURCES support_records.cpp support_repository.cpp
  DEPS core_api core_async core_records core_notifiers)

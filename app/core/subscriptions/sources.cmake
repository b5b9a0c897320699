talvero_module(NAME core_subscriptions LAYER logic
  SOURCES subscriptions_repository.cpp
  DEPS core_api core_records)

talvero_module(NAME store_wallet LAYER logic
  SOURCES wallet_records.cpp wallet_repository.cpp wallet_top_up.cpp payment_link.cpp
  DEPS core_api core_async core_records core_format core_notifiers)

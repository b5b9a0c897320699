talvero_module(NAME store_wallet LAYER logic
  SOURCES wallet_records.cpp wallet_repository.cpp wallet_top_up.cpp payment_link.cpp wallet_view_model.cpp
  DEPS core_api core_async core_records core_format core_notifiers core_screen core_paid)
talvero_module(NAME store_wallet_ui LAYER ui
  SOURCES wallet_page.cpp
  DEPS store_wallet ui_kit ui_nav ui_theme core_format)

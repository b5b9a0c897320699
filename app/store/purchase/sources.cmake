talvero_module(NAME store_purchase LAYER logic
  SOURCES purchases_repository.cpp purchase_sheets.cpp purchase_flow.cpp
  DEPS store_products store_wallet core_api core_async core_records core_format core_notifiers core_paid)
talvero_module(NAME store_purchase_ui LAYER ui
  SOURCES purchase_ui.cpp
  DEPS store_purchase ui_nav ui_kit)

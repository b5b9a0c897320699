talvero_module(NAME store_products LAYER logic
  SOURCES product_rules.cpp products_view_model.cpp
  DEPS core_records core_format core_async core_notifiers core_screen core_session core_subscriptions store_reviews)
talvero_module(NAME store_products_ui LAYER ui
  SOURCES product_card.cpp products_page.cpp
  DEPS store_products store_purchase_ui store_reviews_ui ui_kit ui_nav)

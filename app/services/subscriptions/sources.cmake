talvero_module(NAME services_subscriptions LAYER logic
  SOURCES subscription_rules.cpp my_subscriptions_view_model.cpp
  DEPS core_subscriptions core_records core_format core_notifiers core_screen core_api core_async
       services_hub store_purchase ui_theme_logic)
talvero_module(NAME services_subscriptions_ui LAYER ui
  SOURCES my_subscriptions_page.cpp
  DEPS services_subscriptions ui_kit ui_theme ui_navigator)

talvero_module(NAME services_browser LAYER logic
  SOURCES web_address.cpp navigation_policy.cpp browser_tabs.cpp service_session.cpp
  DEPS core_records core_notifiers core_api core_async core_session core_settings core_subscriptions)
talvero_module(NAME services_browser_ui LAYER ui
  SOURCES service_tab_view.cpp tab_chip.cpp browser_page.cpp
  DEPS services_browser services_downloads services_hub services_proxy_controller ui_kit ui_navigator ui_theme core_format)

talvero_module(NAME services_browser LAYER logic
  SOURCES web_address.cpp navigation_policy.cpp browser_tabs.cpp browser_view_model.cpp service_session.cpp
  DEPS core_records core_notifiers core_api core_async core_session core_settings core_subscriptions)
talvero_module(NAME services_browser_ui LAYER ui
  SOURCES service_tab_view.cpp tab_chip.cpp tab_strip.cpp tab_views.cpp browser_shortcuts.cpp service_picker.cpp
    browser_page.cpp services_host.cpp
  DEPS services_browser services_downloads services_hub services_proxy_controller ui_kit ui_navigator ui_theme core_format)

talvero_module(NAME shell_panel LAYER logic
  SOURCES shell_sections.cpp shell_view_model.cpp
  DEPS core_screen core_session core_update core_notifiers core_async shell_window_logic ui_theme_logic
       services_hub services_proxy_controller store_announcements)
talvero_module(NAME shell_panel_ui LAYER ui
  SOURCES shell_chrome_item.cpp shell_rail.cpp shell_bottom_bar.cpp shell_app_bar.cpp shell_menu_sheet.cpp shell_pages.cpp shell_focus.cpp panel_shell.cpp
  HEADERS shell_chrome.h
  DEPS shell_panel ui_kit ui_nav ui_theme shell_window shell_app_logo account_profile_ui core_format
       services_proxy_page_ui store_announcements_ui store_support_ui store_wallet_ui store_products_ui store_purchase_ui
       services_subscriptions_ui services_chat_backup_ui services_browser_ui
       store_gifts_ui store_invoices_ui store_payments_ui org_panel_ui)

talvero_add_test(NAME test_store_invoices
  SOURCES invoices_test.cpp
  LIBS store_invoices store_payments core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120
  ENV TZ=Asia/Tehran)
talvero_add_test(NAME test_history_lists_view_model
  SOURCES history_lists_view_model_test.cpp
  LIBS store_invoices store_payments test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_history_pages
  SOURCES history_pages_test.cpp
  LIBS store_invoices_ui store_payments_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180
  ENV TZ=Asia/Tehran)

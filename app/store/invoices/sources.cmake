talvero_module(NAME store_invoices LAYER logic
  SOURCES invoice_look.cpp invoices_view_model.cpp
  DEPS store_purchase core_api core_async core_records core_format core_screen ui_theme_logic)
talvero_module(NAME store_invoices_ui LAYER ui
  SOURCES history_list_view.cpp invoices_page.cpp
  DEPS store_invoices ui_kit ui_theme)

talvero_module(NAME store_invoices LAYER logic
  SOURCES invoices_repository.cpp invoice_look.cpp
  DEPS core_api core_async core_records core_format frame_theme_logic)

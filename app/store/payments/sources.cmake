talvero_module(NAME store_payments LAYER logic
  SOURCES payments_records.cpp payments_repository.cpp payment_look.cpp payments_view_model.cpp
  DEPS store_invoices core_api core_async core_records core_format core_screen ui_theme_logic)
talvero_module(NAME store_payments_ui LAYER ui
  SOURCES payments_page.cpp
  DEPS store_payments store_invoices_ui ui_kit ui_theme)

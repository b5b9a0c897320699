talvero_module(NAME store_payments LAYER logic
  SOURCES payments_records.cpp payments_repository.cpp payment_look.cpp
  DEPS store_invoices core_api core_async core_records core_format frame_theme_logic)

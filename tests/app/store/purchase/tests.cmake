talvero_add_test(NAME test_store_purchase
  SOURCES purchase_flow_test.cpp purchase_sheets_test.cpp demo_store_test.cpp
  LIBS store_purchase core_api core_settings core_subscriptions fake_panel_lib test_fakes
  TIMEOUT 180)
talvero_add_test(NAME test_purchase_ui
  SOURCES purchase_ui_test.cpp
  LIBS store_purchase_ui ui_nav test_ui_support GTK
  TIMEOUT 120)
talvero_add_test(NAME test_paid_calls
  SOURCES paid_calls_test.cpp
  LIBS store_purchase store_wallet store_gifts org_panel core_paid core_api core_settings core_subscriptions
       fake_panel_lib test_fakes
  TIMEOUT 180)

talvero_add_test(NAME test_store_purchase
  SOURCES purchase_flow_test.cpp purchase_sheets_test.cpp demo_store_test.cpp
  LIBS store_purchase core_api core_settings core_subscriptions fake_panel_lib test_fakes
  TIMEOUT 180)

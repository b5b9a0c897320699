talvero_add_test(NAME test_store_purchase
  SOURCES purchase_flow_test.cpp purchase_sheets_test.cpp demo_store_test.cpp
  LIBS store_purchase core_api core_settings core_subscriptions fake_panel_lib test_fakes
  TIMEOUT 180)
talvero_add_test(NAME test_purchase_ui
  SOURCES purchase_ui_test.cpp
  LIBS store_purchase_ui frame_nav test_ui_support GTK
  TIMEOUT 120)

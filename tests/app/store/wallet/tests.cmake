talvero_add_test(NAME test_store_wallet
  SOURCES wallet_test.cpp
  LIBS store_wallet core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 180)
talvero_add_test(NAME test_wallet_view_model
  SOURCES wallet_view_model_test.cpp
  LIBS store_wallet test_panel_world
  TIMEOUT 180)
talvero_add_test(NAME test_wallet_page
  SOURCES wallet_page_test.cpp
  LIBS store_wallet_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180
  ENV TZ=Asia/Tehran)

talvero_add_test(NAME test_store_wallet
  SOURCES wallet_test.cpp
  LIBS store_wallet core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 180)

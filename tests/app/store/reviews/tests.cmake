talvero_add_test(NAME test_store_reviews
  SOURCES reviews_test.cpp
  LIBS store_reviews core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120)

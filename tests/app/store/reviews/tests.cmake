talvero_add_test(NAME test_store_reviews
  SOURCES reviews_test.cpp
  LIBS store_reviews core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120)
talvero_add_test(NAME test_review_dialog
  SOURCES review_dialog_test.cpp
  LIBS store_reviews_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 120)

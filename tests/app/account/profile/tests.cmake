talvero_add_test(NAME test_profile_view_model SOURCES profile_view_model_test.cpp
  LIBS account_profile test_panel_world TIMEOUT 120)
talvero_add_test(NAME test_profile_pages SOURCES profile_page_test.cpp
  LIBS account_profile_ui test_panel_world test_page_window test_ui_support GTK TIMEOUT 180)

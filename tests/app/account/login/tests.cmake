talvero_add_test(NAME test_login_view_model SOURCES login_view_model_test.cpp
  LIBS account_login test_panel_world TIMEOUT 120)
talvero_add_test(NAME test_login_page SOURCES login_page_test.cpp
  LIBS account_login_ui test_panel_world test_ui_support GTK TIMEOUT 180)

talvero_add_test(NAME test_login_view_model SOURCES login_view_model_test.cpp
  LIBS frame_login_logic fake_panel_lib test_fakes TIMEOUT 120)
talvero_add_test(NAME test_login_page SOURCES login_page_test.cpp
  LIBS frame_login fake_panel_lib test_fakes test_ui_support GTK TIMEOUT 180)

talvero_add_test(NAME test_store_support
  SOURCES support_test.cpp
  LIBS store_support core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120)
talvero_add_test(NAME test_support_view_model
  SOURCES support_view_model_test.cpp
  LIBS store_support test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_support_page
  SOURCES support_page_test.cpp
  LIBS store_support_ui test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180)

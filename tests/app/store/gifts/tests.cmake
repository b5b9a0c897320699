talvero_add_test(NAME test_store_gifts
  SOURCES gifts_records_test.cpp gifts_flow_test.cpp gifts_demo_test.cpp
  LIBS store_gifts core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120
  ENV TZ=Asia/Tehran)
talvero_add_test(NAME test_gifts_view_model
  SOURCES gifts_view_model_test.cpp
  LIBS store_gifts test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_gifts_page
  SOURCES gifts_page_test.cpp
  LIBS store_gifts_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180
  ENV TZ=Asia/Tehran)

talvero_add_test(NAME test_store_announcements
  SOURCES announcements_test.cpp
  LIBS store_announcements core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120
  ENV TZ=Asia/Tehran)
talvero_add_test(NAME test_announcements_view_model
  SOURCES announcements_view_model_test.cpp
  LIBS store_announcements test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_announcements_page
  SOURCES announcements_page_test.cpp
  LIBS store_announcements_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180
  ENV TZ=Asia/Tehran)

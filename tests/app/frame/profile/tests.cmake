talvero_add_test(NAME test_profile_view_model SOURCES profile_view_model_test.cpp
  LIBS frame_profile_logic fake_panel_lib test_fakes TIMEOUT 120)
talvero_add_test(NAME test_profile_pages SOURCES profile_pages_test.cpp
  LIBS frame_profile fake_panel_lib test_fakes test_ui_support GTK TIMEOUT 180)

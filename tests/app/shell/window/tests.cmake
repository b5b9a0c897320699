talvero_add_test(NAME test_title_bar_logic SOURCES title_bar_logic_test.cpp
  LIBS shell_window_logic TIMEOUT 60)
talvero_add_test(NAME test_window_frame SOURCES window_frame_test.cpp
  LIBS shell_window test_ui_support GTK TIMEOUT 120)
add_dependencies(test_window_frame app_logo)

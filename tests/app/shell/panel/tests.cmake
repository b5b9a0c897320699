talvero_add_test(NAME test_shell_logic SOURCES shell_logic_test.cpp
  LIBS shell_panel test_panel_world TIMEOUT 120)
talvero_add_test(NAME test_shell_page SOURCES shell_page_test.cpp
  LIBS shell_panel_ui shell_root_ui test_panel_world test_ui_support GTK TIMEOUT 240)
add_dependencies(test_shell_page app_logo)

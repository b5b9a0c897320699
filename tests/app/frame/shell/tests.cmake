talvero_add_test(NAME test_shell_logic SOURCES shell_logic_test.cpp
  LIBS frame_shell test_panel_world TIMEOUT 120)

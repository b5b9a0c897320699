talvero_add_test(NAME test_root_rules SOURCES root_rules_test.cpp
  LIBS shell_root TIMEOUT 60)
talvero_add_test(NAME test_app_root SOURCES app_root_test.cpp
  LIBS shell_root_ui test_panel_world test_ui_support GTK TIMEOUT 120)
add_dependencies(test_app_root app_logo)
talvero_add_test(NAME test_app_logo SOURCES app_logo_test.cpp
  LIBS shell_root_ui test_ui_support GTK TIMEOUT 60)
add_dependencies(test_app_logo app_logo)

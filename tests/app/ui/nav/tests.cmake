talvero_add_test(NAME test_ui_nav SOURCES nav_test.cpp LIBS ui_nav test_ui_support GTK TIMEOUT 120)

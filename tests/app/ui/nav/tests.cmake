talvero_add_test(NAME test_frame_nav SOURCES nav_test.cpp LIBS frame_nav test_ui_support GTK TIMEOUT 120)

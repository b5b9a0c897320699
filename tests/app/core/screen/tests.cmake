talvero_add_test(NAME test_screen_model SOURCES screen_model_test.cpp LIBS core_screen)

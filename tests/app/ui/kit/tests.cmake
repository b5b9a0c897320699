talvero_add_test(NAME test_ui_kit_logic SOURCES kit_logic_test.cpp LIBS ui_kit_logic)
talvero_add_test(NAME test_ui_kit_widgets SOURCES kit_widgets_test.cpp LIBS ui_kit test_ui_support GTK)
talvero_add_test(NAME test_ui_accessible_states SOURCES accessible_states_test.cpp LIBS ui_kit test_ui_support GTK)
talvero_add_test(NAME test_ui_kit_lazy_column SOURCES lazy_column_test.cpp LIBS ui_kit test_ui_support GTK)

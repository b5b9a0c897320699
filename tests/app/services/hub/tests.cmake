talvero_add_test(NAME test_open_service_hub SOURCES hub_test.cpp LIBS services_hub)
talvero_add_test(NAME test_open_service_in_app SOURCES open_in_app_test.cpp
  LIBS services_hub shell_navigator test_ui_support GTK TIMEOUT 60)

talvero_add_test(NAME test_open_service_hub SOURCES hub_test.cpp LIBS services_hub)

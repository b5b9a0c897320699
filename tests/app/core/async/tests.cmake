talvero_add_test(NAME test_async SOURCES async_test.cpp LIBS core_async TIMEOUT 60)
talvero_add_test(NAME test_clock SOURCES clock_test.cpp LIBS core_async TIMEOUT 60)

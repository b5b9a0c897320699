add_executable(bench_records ${CMAKE_CURRENT_LIST_DIR}/records_bench.cpp)
target_link_libraries(bench_records PRIVATE core_records benchmark::benchmark talvero_warnings)

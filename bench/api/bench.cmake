# The API client's large-answer decoding against a local fake panel.
if(TARGET fake_panel_lib)
  add_executable(bench_api ${CMAKE_CURRENT_LIST_DIR}/api_bench.cpp)
  target_link_libraries(bench_api PRIVATE core_api core_records core_settings fake_panel_lib test_fakes benchmark::benchmark talvero_warnings)
endif()

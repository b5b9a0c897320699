# The in-app browser in a real window: memory of the whole program (this
# process and its web processes) with one and six service tabs, and the time
# from an open request to the service page's first paint. Run inside
# scripts/with-session scripts/with-display.
if(TARGET test_ui_support AND TARGET fake_panel_lib)
  add_executable(bench_browser ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp)
  target_link_libraries(bench_browser PRIVATE services_browser_ui ui_nav fake_panel_lib test_fakes test_ui_support
    PkgConfig::WEBKIT benchmark::benchmark talvero_warnings)
  target_include_directories(bench_browser PRIVATE ${CMAKE_SOURCE_DIR})
endif()

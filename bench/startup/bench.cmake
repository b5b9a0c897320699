# Start-up benchmark: the bundle's program against a bare GTK 3 window.
add_executable(startup_reference_window ${CMAKE_CURRENT_LIST_DIR}/minimal_window.cpp)
target_link_libraries(startup_reference_window PRIVATE PkgConfig::GTK3 talvero_warnings)
if(TARGET fake_panel_lib)
  pkg_check_modules(STARTUP_X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(bench_startup PRIVATE benchmark::benchmark fake_panel_lib PkgConfig::GIO PkgConfig::STARTUP_X11
    talvero_warnings)
  target_include_directories(bench_startup PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(bench_startup PRIVATE
    TALVERO_STARTUP_REFERENCE="$<TARGET_FILE:startup_reference_window>"
    TALVERO_BUNDLE_PATH="${TALVERO_BUNDLE_DIR}")
  add_dependencies(bench_startup startup_reference_window talvero appcode app_logo app_icon)
endif()

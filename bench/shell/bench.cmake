# The panel shell in a real window: a switch to a visited section, and the
# first build of the shell after login. Run inside scripts/with-session
# (a display and the session's keyring).
if(TARGET test_panel_world AND TARGET test_ui_support)
  add_executable(bench_shell ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
  target_link_libraries(bench_shell PRIVATE shell_panel_ui test_panel_world test_ui_support benchmark::benchmark
    talvero_warnings)
  target_include_directories(bench_shell PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(bench_shell app_logo)
endif()

# A probe round over 30 servers through the stand-in core against a local
# fake panel whose /ping answers after a fixed delay.
if(TARGET fake_panel_lib AND TARGET proxy_fixtures)
  add_executable(bench_probes ${CMAKE_CURRENT_LIST_DIR}/probes_bench.cpp)
  target_link_libraries(bench_probes PRIVATE services_proxy_controller core_settings proxy_fixtures test_fakes
                                             benchmark::benchmark talvero_warnings)
endif()

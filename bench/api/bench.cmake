# The API client's large-answer decoding against a local fake panel.
if(TARGET fake_panel_lib)
  add_executable(bench_api ${CMAKE_CURRENT_LIST_DIR}/api_bench.cpp)
  target_link_libraries(bench_api PRIVATE core_api core_records core_settings fake_panel_lib test_fakes benchmark::benchmark talvero_warnings)
endif()

# A page's hand-over, records included, for every repository with a long list.
if(TARGET fake_panel_lib)
  add_executable(bench_api_pages ${CMAKE_CURRENT_LIST_DIR}/pages_bench.cpp)
  target_link_libraries(bench_api_pages PRIVATE core_api core_records core_settings core_session core_subscriptions
    org_panel services_chat_backup services_proxy_sealed store_announcements store_gifts store_payments store_purchase
    store_reviews store_support store_wallet fake_panel_lib test_fakes benchmark::benchmark talvero_warnings)
endif()

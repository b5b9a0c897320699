# Long lists of a page in a real window: the first paint after the panel's
# answer, the longest main-loop stall, memory growth and the frames while
# scrolling through every row. Run inside scripts/with-session.
if(TARGET test_panel_world AND TARGET test_ui_support)
  add_executable(bench_pagelist ${CMAKE_CURRENT_LIST_DIR}/pagelist_bench.cpp)
  target_link_libraries(bench_pagelist PRIVATE services_subscriptions_ui store_announcements_ui test_panel_world
    test_ui_support test_page_window benchmark::benchmark talvero_warnings)
  target_include_directories(bench_pagelist PRIVATE ${CMAKE_SOURCE_DIR})
endif()

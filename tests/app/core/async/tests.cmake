talvero_add_test(NAME test_async SOURCES async_test.cpp LIBS core_async TIMEOUT 60)
talvero_add_test(NAME test_clock SOURCES clock_test.cpp LIBS core_async TIMEOUT 60)
talvero_add_test(NAME test_timing_values SOURCES timing_values_test.cpp
  LIBS account_login core_api core_session services_browser services_downloads services_proxy_controller services_proxy_launcher
    shell_panel store_gifts store_products_ui store_purchase store_wallet ui_nav
  TIMEOUT 60)

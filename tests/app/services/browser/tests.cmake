talvero_add_test(NAME test_navigation_policy SOURCES navigation_policy_test.cpp LIBS services_browser)
talvero_add_test(NAME test_browser_tabs SOURCES browser_tabs_test.cpp LIBS services_browser)
talvero_add_test(NAME test_service_session SOURCES service_session_test.cpp
  LIBS services_browser fake_panel_lib test_fakes proxy_fixtures TIMEOUT 60)
# Real web views (WebKitGTK) against the fake panel; the user folders and the
# temporary folder are the test's own, searched for the access token.
set(_browser_home "${CMAKE_BINARY_DIR}/test-tmp/test_browser_page/home")
talvero_add_test(NAME test_browser_page SOURCES browser_page_test.cpp
  LIBS services_browser_ui ui_nav fake_panel_lib test_fakes proxy_fixtures proxy_fixtures_seal test_ui_support
       test_page_window PkgConfig::WEBKIT
  GTK TIMEOUT 300
  ENV "HOME=${_browser_home}" "XDG_DATA_HOME=${_browser_home}/data" "XDG_CONFIG_HOME=${_browser_home}/config"
      "XDG_CACHE_HOME=${_browser_home}/cache" "TMPDIR=${_browser_home}/tmp")
# A service tab's navigation rules with a real web view and the page guard.
talvero_add_test(NAME test_service_tab_navigation SOURCES service_tab_navigation_test.cpp
  LIBS services_browser_ui fake_panel_lib test_fakes proxy_fixtures test_ui_support test_page_window PkgConfig::WEBKIT
  GTK TIMEOUT 180)
talvero_add_test(NAME test_browser_view_model SOURCES browser_view_model_test.cpp LIBS services_browser)

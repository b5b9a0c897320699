# The page guard that WebKit loads into each web process
# (lib/web-extensions/libtalvero_page_guard.so): the engine's guard with the
# service tabs' rule, compiled from the same classifier the tabs use. It links
# only what every web process already has (GLib, WebKit's extension library).
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(talvero_page_guard MODULE
  "${CMAKE_SOURCE_DIR}/engine/webext/page_guard.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/main_frame_rule.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../navigation_policy.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../web_address.cpp"
  "${CMAKE_SOURCE_DIR}/app/core/async/clock.cpp")
target_include_directories(talvero_page_guard PRIVATE ${CMAKE_SOURCE_DIR})
# WebKit's web process is not instrumented: no sanitizer in what it loads.
set_target_properties(talvero_page_guard PROPERTIES
  COMPILE_OPTIONS ""
  LINK_OPTIONS ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY "${TALVERO_BUNDLE_LIB}/web-extensions")
target_link_libraries(talvero_page_guard PRIVATE PkgConfig::WEBKIT_EXTENSION talvero_warnings)
target_link_options(talvero_page_guard PRIVATE -Wl,--no-undefined)
install(TARGETS talvero_page_guard LIBRARY DESTINATION ${TALVERO_INSTALL_DIR}/lib/web-extensions)
# Whatever creates web views finds the guard built.
add_dependencies(talvero_webview talvero_page_guard)

talvero_add_test(NAME test_engine_codec SOURCES codec_test.cpp LIBS talvero_engine)
talvero_add_test(NAME test_engine_messenger SOURCES messenger_test.cpp LIBS talvero_engine)
talvero_add_test(NAME test_engine_plugins SOURCES plugins_test.cpp LIBS talvero_engine)

# Loads WebKitGTK in its process: the web view environment's lazy half.
talvero_add_test(NAME test_engine_webview SOURCES webview_test.cpp LIBS talvero_engine GTK TIMEOUT 120)

# Starts the bundle's program: it registers the application id on the session
# bus and creates the device key in the session keyring.
pkg_check_modules(ENGINE_TEST_X11 REQUIRED IMPORTED_TARGET x11)
talvero_add_test(NAME test_engine_startup_libraries SOURCES startup_libraries_test.cpp
  LIBS PkgConfig::GIO PkgConfig::ENGINE_TEST_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 120)
add_dependencies(test_engine_startup_libraries talvero appcode app_icon app_logo)
target_include_directories(test_engine_startup_libraries PRIVATE ${CMAKE_SOURCE_DIR})

# Loads the test application library into its process.
talvero_add_test(NAME test_engine_view_start SOURCES view_start_test.cpp LIBS talvero_engine GTK TIMEOUT 60)
target_compile_definitions(test_engine_view_start PRIVATE TALVERO_TESTAPP_PATH="$<TARGET_FILE:talvero_testapp>")
add_dependencies(test_engine_view_start talvero_testapp)

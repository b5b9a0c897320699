pkg_check_modules(TEST_X11 REQUIRED IMPORTED_TARGET x11)

talvero_add_test(NAME test_runner_hardening SOURCES hardening_test.cpp LIBS runner_core)

# Writes the shared keyring item of the device key.
talvero_add_test(NAME test_runner_seal SOURCES seal_test.cpp LIBS runner_core
  RESOURCE_LOCK keyring TIMEOUT 300)

# Both register the program's application identifier on the session bus.
set(_window_dir "${CMAKE_BINARY_DIR}/test-bundles/runner-window")
talvero_add_test(NAME test_runner_window SOURCES window_test.cpp LIBS runner_core ${CMAKE_DL_LIBS}
  GTK RESOURCE_LOCK app-id TIMEOUT 120)
set_target_properties(test_runner_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${_window_dir}")
add_dependencies(test_runner_window talvero_testapp)
add_custom_command(TARGET test_runner_window POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_window_dir}/lib"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:talvero_testapp>" "${_window_dir}/lib/libappcode.so")

talvero_add_test(NAME test_runner_program SOURCES program_test.cpp LIBS runner_core PkgConfig::TEST_X11
  GTK RESOURCE_LOCK app-id TIMEOUT 120)
target_compile_definitions(test_runner_program PRIVATE
  TALVERO_TESTAPP_PATH="$<TARGET_FILE:talvero_testapp>")
add_dependencies(test_runner_program talvero talvero_testapp app_icon)

# Initialises GTK itself, after choosing the locale, on the session's display.
talvero_add_test(NAME test_runner_locale SOURCES locale_test.cpp LIBS runner_core)

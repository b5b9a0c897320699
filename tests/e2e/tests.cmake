# The real program of the demo build (bundle's talvero + libappcode.so),
# driven from outside: widgets found on the accessibility bus by the probe,
# real X input through xdotool. Every test starts it: it registers the
# application id on the session bus, and its start-up creates the device key
# in the session keyring.
pkg_check_modules(E2E_X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(E2E_ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
add_executable(e2e-a11y-probe ${CMAKE_CURRENT_LIST_DIR}/a11y_probe.cpp)
target_link_libraries(e2e-a11y-probe PRIVATE PkgConfig::E2E_ATSPI talvero_warnings)
target_include_directories(e2e-a11y-probe PRIVATE ${CMAKE_SOURCE_DIR})
talvero_add_test(NAME test_e2e_program SOURCES program_e2e_test.cpp ui_driver.cpp
  LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 240
  ENV "E2E_A11Y_PROBE=$<TARGET_FILE:e2e-a11y-probe>")
add_dependencies(test_e2e_program talvero appcode app_icon app_logo talvero-standin-core e2e-a11y-probe)

# Starts the real program twice per test with one session keyring.
talvero_add_test(NAME test_e2e_session_restart SOURCES session_restart_test.cpp ui_driver.cpp
  LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 240
  ENV "E2E_A11Y_PROBE=$<TARGET_FILE:e2e-a11y-probe>")
add_dependencies(test_e2e_session_restart talvero appcode app_icon app_logo talvero-standin-core e2e-a11y-probe)

talvero_add_test(NAME test_e2e_shell SOURCES shell_e2e_test.cpp ui_driver.cpp
  LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 300
  ENV "E2E_A11Y_PROBE=$<TARGET_FILE:e2e-a11y-probe>")
add_dependencies(test_e2e_shell talvero appcode app_icon app_logo talvero-standin-core e2e-a11y-probe)

# One long flow of the organisation panel against the demo panel.
talvero_add_test(NAME test_e2e_org SOURCES org_e2e_test.cpp ui_driver.cpp
  LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 300
  ENV "E2E_A11Y_PROBE=$<TARGET_FILE:e2e-a11y-probe>")
add_dependencies(test_e2e_org talvero appcode app_icon app_logo talvero-standin-core e2e-a11y-probe)

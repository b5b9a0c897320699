# The real program of the demo build (bundle's talvero + libappcode.so).
# Both tests start it: it registers the application id on the session bus,
# and its start-up creates the device key in the session keyring.
pkg_check_modules(E2E_X11 REQUIRED IMPORTED_TARGET x11)
talvero_add_test(NAME test_e2e_program SOURCES program_e2e_test.cpp
  LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
  GTK RESOURCE_LOCK app-id keyring TIMEOUT 240)
add_dependencies(test_e2e_program talvero appcode app_icon app_logo talvero-standin-core)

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

# What a run's standard error may not hold (program_output.h).
talvero_add_test(NAME test_e2e_program_output SOURCES program_output_test.cpp TIMEOUT 30)
target_include_directories(test_e2e_program_output PRIVATE ${CMAKE_SOURCE_DIR})

# talvero_add_e2e_test(NAME SOURCE TIMEOUT): one test program of the real
# program; the tests take the application id and the keyring one at a time.
function(talvero_add_e2e_test NAME SOURCE TIMEOUT)
  talvero_add_test(NAME ${NAME} SOURCES ${SOURCE} ui_driver.cpp
    LIBS fake_panel_lib talvero_engine PkgConfig::E2E_X11
    GTK RESOURCE_LOCK app-id keyring TIMEOUT ${TIMEOUT}
    ENV "E2E_A11Y_PROBE=$<TARGET_FILE:e2e-a11y-probe>")
  add_dependencies(${NAME} talvero appcode app_icon app_logo talvero-standin-core e2e-a11y-probe)
endfunction()

talvero_add_e2e_test(test_e2e_program program_e2e_test.cpp 240)
# Reads and clears the runner's device key in the session keyring.
target_link_libraries(test_e2e_program PRIVATE PkgConfig::SECRET)
# Starts the real program twice per test with one session keyring.
talvero_add_e2e_test(test_e2e_session_restart session_restart_test.cpp 240)
talvero_add_e2e_test(test_e2e_shell shell_e2e_test.cpp 300)
# Gifts between the two demo accounts, with a logout and a second login.
talvero_add_e2e_test(test_e2e_gifts gifts_e2e_test.cpp 300)
# The in-app browser: services in tabs, a download, the load-error view.
talvero_add_e2e_test(test_e2e_browser browser_e2e_test.cpp 300)
# Proxy page, latency probes and connection through the stand-in core; my
# subscriptions; the chat-backup reader.
talvero_add_e2e_test(test_e2e_proxy proxy_e2e_test.cpp 300)
# Purchases, the wallet top-up and the gateway round trip; the program's
# default https handler is a stand-in that records the address.
talvero_add_e2e_test(test_e2e_store store_e2e_test.cpp 300)
# One long flow of the organisation panel against the demo panel.
talvero_add_e2e_test(test_e2e_org org_e2e_test.cpp 300)
# The keyring daemon of a private session bus killed mid-run.
talvero_add_e2e_test(test_e2e_keyring keyring_e2e_test.cpp 240)
# The accessibility tree of the login page, dialogs, the shell and the
# browser: names, field labels, selected states (a11y_rules.h).
talvero_add_e2e_test(test_e2e_a11y_tree a11y_tree_e2e_test.cpp 300)
# The program with the keyboard alone, the focused widget checked at each
# step.
talvero_add_e2e_test(test_e2e_keyboard keyboard_e2e_test.cpp 300)
# The panel stopped in the middle of a session and started again on its
# port: error views, the session kept, recovery by retry and pull, a clean
# restart; an answer that never comes; a service tab across the absence.
talvero_add_e2e_test(test_e2e_panel_away panel_away_e2e_test.cpp 300)

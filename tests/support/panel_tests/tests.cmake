# Tests of the fake panel, its test CA and the stand-alone fake-panel program.
talvero_add_test(NAME test_fake_panel
  SOURCES fake_panel_test.cpp demo_panel_test.cpp
  LIBS fake_panel_lib PkgConfig::SOUP
  TIMEOUT 120
  ENV "FAKE_PANEL_BIN=$<TARGET_FILE:fake-panel>")
add_dependencies(test_fake_panel fake-panel)

talvero_add_test(NAME test_org_panel
  SOURCES org_records_test.cpp org_actions_test.cpp org_rules_test.cpp members_test.cpp history_test.cpp demo_org_test.cpp
  LIBS org_panel org_members org_history core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120
  ENV TZ=Asia/Tehran)
talvero_add_test(NAME test_org_panel_view_model
  SOURCES org_panel_view_model_test.cpp
  LIBS org_panel org_history test_panel_world
  TIMEOUT 120
  ENV TZ=Asia/Tehran)
talvero_add_test(NAME test_org_panel_page
  SOURCES org_panel_page_test.cpp
  LIBS org_panel_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 240
  ENV TZ=Asia/Tehran)

talvero_add_test(NAME test_org_panel
  SOURCES org_records_test.cpp org_actions_test.cpp org_rules_test.cpp members_test.cpp history_test.cpp demo_org_test.cpp
  LIBS org_panel org_members org_history core_api core_settings fake_panel_lib test_fakes
  TIMEOUT 120
  ENV TZ=Asia/Tehran)

talvero_add_test(NAME test_chat_backup
  SOURCES chat_backup_view_model_test.cpp demo_backup_test.cpp
  LIBS services_chat_backup test_panel_world fake_panel_lib
  TIMEOUT 120)
talvero_add_test(NAME test_chat_backup_page
  SOURCES chat_backup_page_test.cpp
  LIBS services_chat_backup_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180)

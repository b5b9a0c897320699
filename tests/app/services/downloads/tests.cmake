talvero_add_test(NAME test_download_names SOURCES download_names_test.cpp LIBS services_downloads)
talvero_add_test(NAME test_downloads SOURCES downloads_test.cpp LIBS services_downloads fake_panel_lib connect_proxy_lib TIMEOUT 120)
set(_folder_home "${CMAKE_BINARY_DIR}/test-tmp/test_download_folder/home")
talvero_add_test(NAME test_download_folder SOURCES download_folder_test.cpp LIBS services_downloads
  ENV "HOME=${_folder_home}" "XDG_CONFIG_HOME=${_folder_home}/.config")
talvero_add_test(NAME test_download_snack SOURCES download_snack_test.cpp LIBS services_downloads ui_nav fake_panel_lib test_ui_support GTK TIMEOUT 120)

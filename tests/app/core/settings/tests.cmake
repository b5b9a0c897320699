talvero_add_test(NAME test_settings_store SOURCES settings_store_test.cpp LIBS core_settings test_fakes TIMEOUT 120)

add_executable(settings_writer ${CMAKE_CURRENT_LIST_DIR}/settings_writer_main.cpp)
target_link_libraries(settings_writer PRIVATE core_settings talvero_warnings)
talvero_add_test(NAME test_settings_kill SOURCES settings_kill_test.cpp LIBS core_settings TIMEOUT 180)
target_compile_definitions(test_settings_kill PRIVATE SETTINGS_WRITER_PATH="$<TARGET_FILE:settings_writer>")
add_dependencies(test_settings_kill settings_writer)

talvero_add_test(NAME test_settings_keyring SOURCES keyring_test.cpp LIBS core_settings
  RESOURCE_LOCK keyring TIMEOUT 60)

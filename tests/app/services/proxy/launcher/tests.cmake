# The application that CoreDiesWithTheApplication kills.
add_executable(launcher_child ${CMAKE_CURRENT_LIST_DIR}/launcher_child.cpp)
target_link_libraries(launcher_child PRIVATE services_proxy_launcher proxy_fixtures talvero_warnings)
talvero_add_test(NAME test_proxy_launcher
  SOURCES core_launcher_test.cpp
  LIBS services_proxy_launcher proxy_fixtures
  TIMEOUT 120)
target_compile_definitions(test_proxy_launcher PRIVATE TALVERO_LAUNCHER_CHILD_PATH="$<TARGET_FILE:launcher_child>")
add_dependencies(test_proxy_launcher launcher_child)
talvero_add_test(NAME test_proxy_config
  SOURCES share_link_test.cpp
  LIBS services_proxy_launcher)

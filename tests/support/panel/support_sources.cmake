# The fake panel (in-process library for tests, and the stand-alone
# `fake-panel` program of the demo run) and its test CA.
add_library(fake_panel_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/test_ca.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ping_route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sealing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel_backup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel_gifts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel_org.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_panel_store.cpp)
target_include_directories(fake_panel_lib PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(fake_panel_lib
  PUBLIC PkgConfig::SOUP PkgConfig::GIO nlohmann_json::nlohmann_json OpenSSL::Crypto Threads::Threads
  PRIVATE talvero_warnings)

add_executable(fake-panel ${CMAKE_CURRENT_LIST_DIR}/fake_panel_main.cpp)
target_link_libraries(fake-panel PRIVATE fake_panel_lib talvero_warnings)

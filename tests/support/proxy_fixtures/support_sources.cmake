# Proxy test helpers: the stand-in core's folder and record, the core-file
# check stand-in, and the panel side of sealed configurations.
add_library(proxy_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/proxy_fixtures.cpp)
target_include_directories(proxy_fixtures PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(proxy_fixtures
  PUBLIC fake_panel_lib talvero_engine talvero_standin_core_path PkgConfig::GIO
         nlohmann_json::nlohmann_json OpenSSL::Crypto
  PRIVATE talvero_warnings)

# The runner's real seal channel on a private messenger (needs the keyring).
add_library(proxy_fixtures_seal STATIC ${CMAKE_CURRENT_LIST_DIR}/runner_seal.cpp)
target_include_directories(proxy_fixtures_seal PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(proxy_fixtures_seal PUBLIC runner_core talvero_engine PRIVATE talvero_warnings)

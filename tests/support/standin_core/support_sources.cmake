# The stand-in proxy core: honours the core's command line, reads its JSON
# configuration on standard input and runs a loopback HTTP proxy inbound.
# Tests start it by path (TALVERO_STANDIN_CORE_PATH below); the demo bundle
# carries it as lib/TalveroCore.
add_executable(talvero-standin-core "${CMAKE_CURRENT_LIST_DIR}/standin_core.cpp")
target_link_libraries(talvero-standin-core PRIVATE talvero_warnings nlohmann_json::nlohmann_json Threads::Threads)

if(TALVERO_FLAVOUR STREQUAL "demo")
  add_custom_command(TARGET talvero-standin-core POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f "${TALVERO_BUNDLE_LIB}/TalveroCore"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:talvero-standin-core>" "${TALVERO_BUNDLE_LIB}/TalveroCore"
    COMMAND chmod 755 "${TALVERO_BUNDLE_LIB}/TalveroCore"
    COMMENT "Placing the stand-in core in the bundle as lib/TalveroCore")
endif()

# Link this to get TALVERO_STANDIN_CORE_PATH (the built stand-in's path) and
# a build dependency on it.
add_library(talvero_standin_core_path INTERFACE)
target_compile_definitions(talvero_standin_core_path INTERFACE
  TALVERO_STANDIN_CORE_PATH="$<TARGET_FILE:talvero-standin-core>")
add_dependencies(talvero_standin_core_path talvero-standin-core)

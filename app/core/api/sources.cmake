# The panel API client. The roots bundle named by TALVERO_ROOTS_PEM is built
# into the program as a string.
file(READ "${TALVERO_ROOTS_PEM}" TALVERO_ROOTS_PEM_TEXT)
if(NOT TALVERO_ROOTS_PEM_TEXT MATCHES "-----BEGIN CERTIFICATE-----")
  message(FATAL_ERROR "TALVERO_ROOTS_PEM (${TALVERO_ROOTS_PEM}) holds no certificate")
endif()
if(TALVERO_ROOTS_PEM_TEXT MATCHES "\\)talvero_pem")
  message(FATAL_ERROR "TALVERO_ROOTS_PEM holds the string delimiter")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TALVERO_ROOTS_PEM}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/panel_roots.cpp.in"
  "${CMAKE_BINARY_DIR}/generated/core_api/panel_roots.cpp" @ONLY)

talvero_module(NAME core_api LAYER logic
  SOURCES api_client.cpp api_body.cpp api_exchange.cpp api_failure.cpp api_redirects.cpp api_text.cpp api_trust.cpp
    process_config.cpp
  DEPS core_async core_settings)
target_sources(core_api PRIVATE "${CMAKE_BINARY_DIR}/generated/core_api/panel_roots.cpp")

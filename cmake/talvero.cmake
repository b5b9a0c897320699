# Shared CMake helpers.
#
# Fragments: every app/**/sources.cmake is included by app/CMakeLists.txt,
# every tests/**/tests.cmake by tests/CMakeLists.txt and every
# tests/support/**/support_sources.cmake by tests/support/support.cmake, so
# each feature folder lists its own files without touching a shared list.

# Layer rules, checked when the build is configured, over a module's sources
# and their headers: logic never includes GTK, GDK or WebKit (the compiler
# refuses it too: logic modules get no GTK include path); app/core never
# includes app/services; app/services never includes the interface's
# navigator (app/ui/nav).
function(_talvero_check_layers name layer dir)
  set(_rules)
  if(layer STREQUAL "logic")
    list(APPEND _rules "[<\"](gtk|gtkmm|gdk|gdkmm|webkit2|atk|atkmm)[-./a-z0-9]*[>\"]|\"engine/view\\.h\"|widget header")
  endif()
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${dir}")
  if(_rel MATCHES "^app/core(/|$)")
    list(APPEND _rules "\"app/services/|app/services")
  elseif(_rel MATCHES "^app/services(/|$)")
    list(APPEND _rules "\"app/ui/nav/|the navigator")
  endif()
  if(NOT _rules)
    return()
  endif()
  set(_files)
  foreach(_f ${ARGN})
    list(APPEND _files "${dir}/${_f}")
    get_filename_component(_stem "${dir}/${_f}" NAME_WE)
    if(EXISTS "${dir}/${_stem}.h")
      list(APPEND _files "${dir}/${_stem}.h")
    endif()
  endforeach()
  foreach(_file ${_files})
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    endif()
    file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include")
    foreach(_rule ${_rules})
      string(REPLACE "|" ";" _parts "${_rule}")
      list(POP_BACK _parts _what)
      string(REPLACE ";" "|" _pattern "${_parts}")
      foreach(_line ${_includes})
        if(_line MATCHES "${_pattern}")
          file(RELATIVE_PATH _shown "${CMAKE_SOURCE_DIR}" "${_file}")
          message(FATAL_ERROR "Layer rule: ${_shown} (${layer} module ${name}) includes ${_what}: ${_line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# talvero_module(NAME name LAYER logic|ui SOURCES a.cpp ... [DEPS other_module ...] [WEBKIT])
# One static library per feature folder; sources are relative to the fragment.
# Logic modules never see GTK widget headers (the engine keeps GTK private);
# ui modules get gtkmm, librsvg and fontconfig. WEBKIT (ui only) adds WebKitGTK for modules that call it.
# Whatever libappcode.so links is loaded before the first frame, and WebKitGTK
# doubles the start-up time (the engine loads its own WebKit half lazily).
# app_logic and app_ui link every module of their layer.
function(talvero_module)
  cmake_parse_arguments(M "WEBKIT" "NAME;LAYER" "SOURCES;DEPS" ${ARGN})
  _talvero_check_layers(${M_NAME} ${M_LAYER} "${CMAKE_CURRENT_LIST_DIR}" ${M_SOURCES})
  set(_abs)
  foreach(_f ${M_SOURCES})
    list(APPEND _abs "${CMAKE_CURRENT_LIST_DIR}/${_f}")
  endforeach()
  add_library(${M_NAME} STATIC ${_abs})
  target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${M_NAME} PRIVATE talvero_warnings)
  # Module code lands in the application library, which exports only its
  # entry points: hidden symbols bind inside it without lookups at start.
  set_target_properties(${M_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${M_NAME} PUBLIC talvero_engine PkgConfig::GIO PkgConfig::SOUP
    nlohmann_json::nlohmann_json OpenSSL::Crypto OpenSSL::SSL Threads::Threads ${M_DEPS})
  if(M_LAYER STREQUAL "ui")
    target_link_libraries(${M_NAME} PUBLIC PkgConfig::GTKMM PkgConfig::RSVG PkgConfig::FONTCONFIG)
    if(M_WEBKIT)
      target_link_libraries(${M_NAME} PUBLIC PkgConfig::WEBKIT)
    endif()
    set_property(GLOBAL APPEND PROPERTY TALVERO_UI_MODULES ${M_NAME})
  elseif(M_WEBKIT)
    message(FATAL_ERROR "talvero_module(${M_NAME}): WEBKIT is for ui modules")
  elseif(M_LAYER STREQUAL "logic")
    set_property(GLOBAL APPEND PROPERTY TALVERO_LOGIC_MODULES ${M_NAME})
  else()
    message(FATAL_ERROR "talvero_module(${M_NAME}): LAYER must be logic or ui")
  endif()
endfunction()

# talvero_add_test(NAME name SOURCES ... [LIBS ...] [GTK] [TIMEOUT s]
#                  [RESOURCE_LOCK lock ...] [LABELS ...] [ENV VAR=value ...])
# One GoogleTest executable (sources relative to the fragment), registered
# with CTest as one test. GTK tests link the GTK test main (GTK initialised on
# the session's display); others a plain main. Every test gets
# TALVERO_TEST_ARTIFACTS (screenshots), TALVERO_BUNDLE_DIR and its own
# TALVERO_TEST_TMP folder.
function(talvero_add_test)
  cmake_parse_arguments(T "GTK" "NAME;TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;LABELS;ENV" ${ARGN})
  set(_abs)
  foreach(_f ${T_SOURCES})
    list(APPEND _abs "${CMAKE_CURRENT_LIST_DIR}/${_f}")
  endforeach()
  add_executable(${T_NAME} ${_abs})
  target_link_libraries(${T_NAME} PRIVATE talvero_warnings ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_GTK)
    target_link_libraries(${T_NAME} PRIVATE test_gtk_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE test_glib_main)
  endif()
  if(T_GTK)
    # A private display per widget test (scripts/with-display).
    add_test(NAME ${T_NAME} COMMAND "${CMAKE_SOURCE_DIR}/scripts/with-display" $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(_env
    "TALVERO_TEST_ARTIFACTS=${TALVERO_TEST_ARTIFACTS}"
    "TALVERO_BUNDLE_DIR=${TALVERO_BUNDLE_DIR}"
    "TALVERO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${T_NAME}"
    ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

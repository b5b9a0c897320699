# Shared CMake helpers.
#
# Fragments: every app/**/sources.cmake is included by app/CMakeLists.txt,
# every tests/**/tests.cmake by tests/CMakeLists.txt and every
# tests/support/**/support_sources.cmake by tests/support/support.cmake, so
# each feature folder lists its own files without touching a shared list.

# Floors, lowest first; a module includes its own headers, those of the
# modules its DEPS reach (transitively) and nothing above its floor:
#   1. engine/, channels/, generated/ and third-party headers: outside the
#      check (below everything);
#   2. app/core: logic only;
#   3. app/ui: the interface kit, knowing no feature;
#   4. the features app/account, app/services, app/store, app/org: a feature
#      may use another feature's logic module when it names it in DEPS, never
#      another feature's interface (ui) module;
#   5. app/shell: may name and include everything.
# To show what the shell owns, a feature calls the navigator that app/ui/nav
# declares and the shell implements (app/ui/nav/navigator.h).
#
# A header belongs to the module whose SOURCES (or HEADERS) list it or its
# .cpp; any other file of a module's folder to the folder's first module (the
# logic one). Checked when the tree is configured (talvero_check_floors, after
# every fragment is read), over every file of every module's folder:
#   - a logic module never includes GTK, GDK or WebKit, nor a header of a ui
#     module, nor names a ui module in its DEPS (the compiler refuses GTK too:
#     logic modules get no GTK include path);
#   - an include of an app/ header names the module's own header or one of a
#     module its DEPS reach, never one on a higher floor;
#   - DEPS never point up a floor, nor at another feature's ui module.
# A failure lists every offending line.

function(_talvero_floor rel out_floor out_area)
  if(rel MATCHES "^app/core(/|$)")
    set(_floor 2)
    set(_area app/core)
  elseif(rel MATCHES "^app/ui(/|$)")
    set(_floor 3)
    set(_area app/ui)
  elseif(rel MATCHES "^app/(account|services|store|org)(/|$)")
    set(_floor 4)
    set(_area app/${CMAKE_MATCH_1})
  elseif(rel MATCHES "^app/shell(/|$)")
    set(_floor 5)
    set(_area app/shell)
  else()
    set(_floor 1)
    set(_area "${rel}")
  endif()
  set(${out_floor} ${_floor} PARENT_SCOPE)
  set(${out_area} ${_area} PARENT_SCOPE)
endfunction()

# Why module `dep` may not be used by module `mod` (empty when it may).
macro(_talvero_floor_why mod dep out)
  set(${out} "")
  if(_floor_${dep} GREATER _floor_${mod})
    set(${out} "a higher floor (${_area_${dep}})")
  elseif(_layer_${mod} STREQUAL "logic" AND _layer_${dep} STREQUAL "ui")
    set(${out} "a ui module (logic uses no widgets)")
  elseif(_floor_${dep} EQUAL 4 AND _floor_${mod} EQUAL 4 AND NOT _area_${dep} STREQUAL _area_${mod}
         AND _layer_${dep} STREQUAL "ui")
    set(${out} "another feature's ui module (${_area_${dep}})")
  endif()
endmacro()

set(_TALVERO_WIDGET_INCLUDE "[<\"](gtk|gtkmm|gdk|gdkmm|webkit2|atk|atkmm)[-./a-z0-9]*[>\"]|\"engine/view\\.h\"")

function(talvero_check_floors)
  get_property(_mods GLOBAL PROPERTY TALVERO_MODULES)
  set(_errors)
  # What each module is, and which module owns each file.
  foreach(_m ${_mods})
    get_property(_dir GLOBAL PROPERTY TALVERO_MODULE_${_m}_DIR)
    get_property(_layer_${_m} GLOBAL PROPERTY TALVERO_MODULE_${_m}_LAYER)
    get_property(_deps_${_m} GLOBAL PROPERTY TALVERO_MODULE_${_m}_DEPS)
    get_property(_files GLOBAL PROPERTY TALVERO_MODULE_${_m}_FILES)
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${_dir}")
    _talvero_floor("${_rel}" _floor_${_m} _area_${_m})
    set(_dir_${_m} "${_rel}")
    if(NOT DEFINED _first_${_rel})
      set(_first_${_rel} ${_m})
      list(APPEND _dirs "${_rel}")
    endif()
    foreach(_f ${_files})
      get_filename_component(_stem "${_f}" NAME_WE)
      get_filename_component(_sub "${_f}" DIRECTORY)
      if(_sub)
        set(_sub "${_sub}/")
      endif()
      set(_owner_${_rel}/${_f} ${_m})
      set(_owner_${_rel}/${_sub}${_stem}.h ${_m})
    endforeach()
  endforeach()
  foreach(_rel ${_dirs})
    if(CMAKE_SCRIPT_MODE_FILE)
      file(GLOB _found RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${_rel}/*.h" "${CMAKE_SOURCE_DIR}/${_rel}/*.cpp")
    else()
      # A file added, or an include line changed, checks the tree again.
      file(GLOB _found RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/${_rel}/*.h" "${CMAKE_SOURCE_DIR}/${_rel}/*.cpp")
      foreach(_f ${_found})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${_f}")
      endforeach()
    endif()
    foreach(_f ${_found})
      if(NOT DEFINED _owner_${_f})
        set(_owner_${_f} ${_first_${_rel}})
      endif()
      list(APPEND _scan_${_owner_${_f}} "${_f}")
    endforeach()
  endforeach()
  # The modules each module's DEPS reach; DEPS that point where they may not.
  foreach(_m ${_mods})
    set(_reach ${_m})
    set(_work ${_deps_${_m}})
    while(_work)
      list(POP_FRONT _work _d)
      if(DEFINED _layer_${_d} AND NOT _d IN_LIST _reach)
        list(APPEND _reach ${_d})
        list(APPEND _work ${_deps_${_d}})
      endif()
    endwhile()
    set(_reach_${_m} ${_reach})
    foreach(_d ${_deps_${_m}})
      if(DEFINED _layer_${_d})
        _talvero_floor_why(${_m} ${_d} _why)
        if(_why)
          list(APPEND _errors "Floor rule: module ${_m} (${_dir_${_m}}) names ${_d} in its DEPS, ${_why}")
        endif()
      endif()
    endforeach()
  endforeach()
  # Every include line of every file of every module.
  foreach(_m ${_mods})
    foreach(_f ${_scan_${_m}})
      set(_path "${CMAKE_SOURCE_DIR}/${_f}")
      file(STRINGS "${_path}" _includes REGEX "^[ \t]*#[ \t]*include")
      foreach(_line ${_includes})
        if(_layer_${_m} STREQUAL "logic" AND _line MATCHES "${_TALVERO_WIDGET_INCLUDE}")
          list(APPEND _errors "Layer rule: ${_f} (logic module ${_m}) includes a widget header: ${_line}")
        elseif(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(app/[^\"]+)\"")
          set(_h "${CMAKE_MATCH_1}")
          set(_o "${_owner_${_h}}")
          if(_o AND NOT _o STREQUAL _m)
            _talvero_floor_why(${_m} ${_o} _why)
            if(_why)
              list(APPEND _errors "Floor rule: ${_f} (module ${_m}) includes ${_h} of module ${_o}, ${_why}")
            elseif(NOT _o IN_LIST _reach_${_m})
              list(APPEND _errors "Floor rule: ${_f} (module ${_m}) includes ${_h} of module ${_o}, which its DEPS do not reach")
            endif()
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    list(REMOVE_DUPLICATES _errors)
    # (Indented lines are printed as they are, not wrapped.)
    string(REPLACE ";" "\n  " _text "${_errors}")
    message(FATAL_ERROR "The tree breaks the floor and layer rules:\n  ${_text}")
  endif()
endfunction()

# talvero_module(NAME name LAYER logic|ui SOURCES a.cpp ... [HEADERS a.h ...]
#                [DEPS other_module ...] [IMPLEMENTS module ...] [WEBKIT])
# One static library per feature folder; sources are relative to the fragment.
# A module of HEADERS only is an interface library. DEPS name every module
# whose headers the module includes (what those reach comes with them).
# IMPLEMENTS names a lower module whose declarations this one defines (the
# shell's navigator): whatever links that module links this one after it,
# for the linker only (no include path, no floor crossed in DEPS).
# Logic modules never see GTK widget headers (the engine keeps GTK private);
# ui modules get gtkmm, librsvg and fontconfig. WEBKIT (ui only) adds WebKitGTK for modules that call it.
# Whatever libappcode.so links is loaded before the first frame, and WebKitGTK
# doubles the start-up time (the engine loads its own WebKit half lazily).
# app_logic and app_ui link every module of their layer.
function(talvero_module)
  cmake_parse_arguments(M "WEBKIT" "NAME;LAYER" "SOURCES;HEADERS;DEPS;IMPLEMENTS" ${ARGN})
  if(NOT M_LAYER MATCHES "^(logic|ui)$")
    message(FATAL_ERROR "talvero_module(${M_NAME}): LAYER must be logic or ui")
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVERO_MODULES ${M_NAME})
  set_property(GLOBAL PROPERTY TALVERO_MODULE_${M_NAME}_DIR "${CMAKE_CURRENT_LIST_DIR}")
  set_property(GLOBAL PROPERTY TALVERO_MODULE_${M_NAME}_LAYER ${M_LAYER})
  set_property(GLOBAL PROPERTY TALVERO_MODULE_${M_NAME}_FILES ${M_SOURCES} ${M_HEADERS})
  set_property(GLOBAL PROPERTY TALVERO_MODULE_${M_NAME}_DEPS ${M_DEPS})
  if(CMAKE_SCRIPT_MODE_FILE)
    return()
  endif()
  set(_abs)
  foreach(_f ${M_SOURCES})
    list(APPEND _abs "${CMAKE_CURRENT_LIST_DIR}/${_f}")
  endforeach()
  if(M_SOURCES)
    set(_use PUBLIC)
    add_library(${M_NAME} STATIC ${_abs})
    target_link_libraries(${M_NAME} PRIVATE talvero_warnings)
    # Module code lands in the application library, which exports only its
    # entry points: hidden symbols bind inside it without lookups at start.
    set_target_properties(${M_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  else()
    set(_use INTERFACE)
    add_library(${M_NAME} INTERFACE)
  endif()
  target_include_directories(${M_NAME} ${_use} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  foreach(_declared ${M_IMPLEMENTS})
    # Once every fragment is read (the declaring module may come later).
    # (A deferred call reads variables when it runs: EVAL fixes them now.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL target_link_libraries ${_declared} INTERFACE \"$<LINK_ONLY:${M_NAME}>\")")
  endforeach()
  target_link_libraries(${M_NAME} ${_use} talvero_engine PkgConfig::GIO PkgConfig::SOUP
    nlohmann_json::nlohmann_json OpenSSL::Crypto OpenSSL::SSL Threads::Threads ${M_DEPS})
  if(M_LAYER STREQUAL "ui")
    target_link_libraries(${M_NAME} ${_use} PkgConfig::GTKMM PkgConfig::RSVG PkgConfig::FONTCONFIG)
    if(M_WEBKIT)
      target_link_libraries(${M_NAME} ${_use} PkgConfig::WEBKIT)
    endif()
    set_property(GLOBAL APPEND PROPERTY TALVERO_UI_MODULES ${M_NAME})
  elseif(M_WEBKIT)
    message(FATAL_ERROR "talvero_module(${M_NAME}): WEBKIT is for ui modules")
  else()
    set_property(GLOBAL APPEND PROPERTY TALVERO_LOGIC_MODULES ${M_NAME})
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

# Runs the build's floor and layer check over a planted tree:
# cmake -DROOT=<tree> -P layer_rules_check.cmake
# The tree's app/**/sources.cmake declare its modules (talvero_module only
# records them in script mode).
cmake_minimum_required(VERSION 3.25)
set(CMAKE_SOURCE_DIR "${ROOT}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/talvero.cmake")
file(GLOB_RECURSE _fragments "${ROOT}/app/*/sources.cmake")
list(SORT _fragments)
foreach(_fragment ${_fragments})
  include(${_fragment})
endforeach()
talvero_check_floors()
message(STATUS "layers clean")

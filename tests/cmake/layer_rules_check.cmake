# Runs the build's layer check on one file of a planted tree:
# cmake -DROOT=<tree> -DFILE=<path in the tree> -DLAYER=logic|ui -P layer_rules_check.cmake
set(CMAKE_SOURCE_DIR "${ROOT}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/talvero.cmake")
get_filename_component(_dir "${ROOT}/${FILE}" DIRECTORY)
get_filename_component(_name "${ROOT}/${FILE}" NAME)
_talvero_check_layers(planted ${LAYER} "${_dir}" ${_name})
message(STATUS "layers clean")

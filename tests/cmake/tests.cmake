# The build's layer rules on planted files: each plant fails the check with
# its rule; a clean logic file passes (the real tree is checked at configure).
set(_plants "${CMAKE_BINARY_DIR}/layer-plants")
set(_cases
  "widget|app/core/screen/planted.cpp|logic|#include <gtk/gtk.h>|widget header"
  "gtkmm|app/account/login/planted_view_model.h|logic|#include <gtkmm.h>|widget header"
  "services|app/core/session/planted.cpp|logic|#include \"app/services/hub/open_service_hub.h\"|app/services"
  "navigator|app/services/hub/planted.cpp|logic|#include \"app/ui/nav/modal_host.h\"|the navigator"
  "clean|app/account/login/planted_clean.cpp|logic|#include \"app/core/screen/screen_model.h\"|layers clean")
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _layer)
  list(GET _parts 3 _line)
  list(GET _parts 4 _expect)
  file(WRITE "${_plants}/${_name}/${_file}" "${_line}\n")
  add_test(NAME test_layer_rules_${_name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${_plants}/${_name} -DFILE=${_file} -DLAYER=${_layer}
      -P ${CMAKE_CURRENT_LIST_DIR}/layer_rules_check.cmake)
  set_tests_properties(test_layer_rules_${_name} PROPERTIES PASS_REGULAR_EXPRESSION "${_expect}")
endforeach()

# The build's floor and layer rules on planted trees: a small clean tree with
# a module on every floor (a feature using another's logic, an include its
# DEPS reach only through another module's), and one planted violation per
# case; each fails the check with its rule, and the clean tree passes (the
# real tree is checked at configure).
set(_plants "${CMAKE_BINARY_DIR}/layer-plants")
set(_mod "talvero_module(NAME")
set(_tree
  "app/core/screen/sources.cmake|${_mod} core_screen LAYER logic SOURCES screen_model.cpp)"
  "app/core/screen/screen_model.h|#include <string>"
  "app/core/screen/screen_model.cpp|#include \"app/core/screen/screen_model.h\""
  "app/core/session/sources.cmake|${_mod} core_session LAYER logic SOURCES auth_controller.cpp DEPS core_screen)"
  "app/core/session/auth_controller.h|#include \"app/core/screen/screen_model.h\""
  "app/core/session/auth_controller.cpp|#include \"app/core/session/auth_controller.h\""
  "app/ui/kit/sources.cmake|${_mod} ui_kit LAYER ui SOURCES components.cpp)"
  "app/ui/kit/components.h|#include <gtkmm.h>"
  "app/ui/kit/components.cpp|#include \"app/ui/kit/components.h\""
  "app/ui/nav/sources.cmake|${_mod} ui_nav LAYER ui SOURCES modal_host.cpp DEPS ui_kit)"
  "app/ui/nav/modal_host.h|#include \"app/ui/kit/components.h\""
  "app/ui/nav/modal_host.cpp|#include \"app/ui/nav/modal_host.h\""
  "app/services/hub/sources.cmake|${_mod} services_hub LAYER logic SOURCES open_service_hub.cpp DEPS core_session)"
  "app/services/hub/open_service_hub.h|#include \"app/core/session/auth_controller.h\""
  "app/services/hub/open_service_hub.cpp|#include \"app/services/hub/open_service_hub.h\""
  "app/store/purchase/sources.cmake|${_mod} store_purchase LAYER logic SOURCES purchase_flow.cpp DEPS core_session)\n${_mod} store_purchase_ui LAYER ui SOURCES purchase_ui.cpp DEPS store_purchase ui_nav)"
  "app/store/purchase/purchase_texts.h|#include <string>"
  "app/store/purchase/purchase_flow.h|#include \"app/store/purchase/purchase_texts.h\"\n#include \"app/core/screen/screen_model.h\""
  "app/store/purchase/purchase_flow.cpp|#include \"app/store/purchase/purchase_flow.h\""
  "app/store/purchase/purchase_ui.h|#include \"app/store/purchase/purchase_flow.h\"\n#include \"app/ui/nav/modal_host.h\""
  "app/store/purchase/purchase_ui.cpp|#include \"app/store/purchase/purchase_ui.h\""
  "app/services/subscriptions/sources.cmake|${_mod} services_subscriptions LAYER logic SOURCES my_subscriptions_view_model.cpp DEPS services_hub store_purchase)\n${_mod} services_subscriptions_ui LAYER ui SOURCES my_subscriptions_page.cpp DEPS services_subscriptions ui_nav)"
  "app/services/subscriptions/my_subscriptions_view_model.h|#include \"app/services/hub/open_service_hub.h\"\n#include \"app/store/purchase/purchase_flow.h\""
  "app/services/subscriptions/my_subscriptions_view_model.cpp|#include \"app/services/subscriptions/my_subscriptions_view_model.h\""
  "app/services/subscriptions/my_subscriptions_page.h|#include \"app/services/subscriptions/my_subscriptions_view_model.h\"\n#include \"app/ui/nav/modal_host.h\""
  "app/services/subscriptions/my_subscriptions_page.cpp|#include \"app/services/subscriptions/my_subscriptions_page.h\""
  "app/account/login/sources.cmake|${_mod} account_login LAYER logic SOURCES login_view_model.cpp DEPS core_screen)"
  "app/account/login/login_view_model.h|#include \"app/core/screen/screen_model.h\""
  "app/account/login/login_view_model.cpp|#include \"app/account/login/login_view_model.h\""
  "app/shell/root/sources.cmake|${_mod} shell_root_ui LAYER ui SOURCES app_root.cpp DEPS services_subscriptions_ui store_purchase_ui account_login)"
  "app/shell/root/app_root.h|#include \"app/services/subscriptions/my_subscriptions_page.h\"\n#include \"app/store/purchase/purchase_ui.h\""
  "app/shell/root/app_root.cpp|#include \"app/shell/root/app_root.h\"\n#include \"app/account/login/login_view_model.h\"")
# name|file planted (added, or put in place of the tree's)|its text|what the check says
set(_cases
  "widget|app/core/screen/planted.cpp|#include <gtk/gtk.h>|includes a widget header"
  "gtkmm|app/account/login/planted_view_model.h|#include <gtkmm.h>|includes a widget header"
  "services|app/core/session/planted.cpp|#include \"app/services/hub/open_service_hub.h\"|module services_hub, a higher floor \\(app/services\\)"
  "core_ui|app/core/screen/planted.cpp|#include \"app/ui/kit/components.h\"|module ui_kit, a higher floor \\(app/ui\\)"
  "shell|app/services/subscriptions/planted.cpp|#include \"app/shell/root/app_root.h\"|module shell_root_ui, a higher floor \\(app/shell\\)"
  "navigator|app/services/hub/planted.cpp|#include \"app/ui/nav/modal_host.h\"|module ui_nav, a ui module"
  "feature_ui|app/services/subscriptions/my_subscriptions_page.cpp|#include \"app/store/purchase/purchase_ui.h\"|module store_purchase_ui, another feature's ui module \\(app/store\\)"
  "not_in_deps|app/account/login/login_view_model.cpp|#include \"app/services/hub/open_service_hub.h\"|module services_hub, which its DEPS do not reach"
  "deps_up|app/core/session/sources.cmake|${_mod} core_session LAYER logic SOURCES auth_controller.cpp DEPS core_screen services_hub)|names services_hub in its DEPS, a higher floor \\(app/services\\)"
  "deps_feature_ui|app/account/login/sources.cmake|${_mod} account_login LAYER logic SOURCES login_view_model.cpp DEPS core_screen)\n${_mod} account_login_ui LAYER ui SOURCES login_page.cpp DEPS account_login store_purchase_ui)|names store_purchase_ui in its DEPS, another feature's ui module"
  "deps_logic_ui|app/account/login/sources.cmake|${_mod} account_login LAYER logic SOURCES login_view_model.cpp DEPS core_screen ui_nav)|names ui_nav in its DEPS, a ui module"
  "clean|app/account/login/planted_clean.cpp|#include \"app/core/screen/screen_model.h\"|layers clean")
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _line)
  list(GET _parts 3 _expect)
  set(_root "${_plants}/${_name}")
  file(REMOVE_RECURSE "${_root}")
  foreach(_entry ${_tree})
    string(FIND "${_entry}" "|" _bar)
    string(SUBSTRING "${_entry}" 0 ${_bar} _path)
    math(EXPR _bar "${_bar} + 1")
    string(SUBSTRING "${_entry}" ${_bar} -1 _text)
    file(WRITE "${_root}/${_path}" "${_text}\n")
  endforeach()
  file(WRITE "${_root}/${_file}" "${_line}\n")
  add_test(NAME test_layer_rules_${_name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${_root} -P ${CMAKE_CURRENT_LIST_DIR}/layer_rules_check.cmake)
  set_tests_properties(test_layer_rules_${_name} PROPERTIES PASS_REGULAR_EXPRESSION "${_expect}")
endforeach()

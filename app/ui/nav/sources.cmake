# The navigator a feature's page asks the shell through (header only): the
# value logic takes, and the call the shell implements.
talvero_module(NAME ui_in_app_navigator LAYER logic HEADERS in_app_navigator.h DEPS core_async)
talvero_module(NAME ui_navigator LAYER ui HEADERS navigator.h DEPS ui_in_app_navigator)
talvero_module(NAME ui_nav LAYER ui
  SOURCES modal_host.cpp dialogs.cpp
  HEADERS nav_texts.h
  DEPS ui_kit core_async)

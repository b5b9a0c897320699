talvero_module(NAME ui_nav LAYER ui
  SOURCES modal_host.cpp dialogs.cpp
  DEPS ui_kit core_async)

talvero_module(NAME frame_nav LAYER ui
  SOURCES modal_host.cpp dialogs.cpp
  DEPS frame_kit core_async)

talvero_module(NAME services_proxy_page LAYER logic
  SOURCES proxy_page_view_model.cpp
  DEPS core_api core_async core_format core_notifiers core_screen services_proxy_controller)
talvero_module(NAME services_proxy_page_ui LAYER ui
  SOURCES proxy_page.cpp
  DEPS services_proxy_page ui_kit ui_theme)

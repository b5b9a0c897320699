talvero_module(NAME services_downloads LAYER logic
  SOURCES download_names.cpp download_sources.cpp download_fetch.cpp download_save.cpp download_controller.cpp
  DEPS services_browser core_api core_settings core_notifiers core_async core_format)

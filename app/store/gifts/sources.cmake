talvero_module(NAME store_gifts LAYER logic
  SOURCES gifts_records.cpp gifts_repository.cpp gift_look.cpp gifts_flow.cpp gifts_view_model.cpp
  DEPS core_api core_async core_records core_format core_notifiers core_screen core_paid store_wallet ui_theme_logic)
talvero_module(NAME store_gifts_ui LAYER ui
  SOURCES gifts_page.cpp
  DEPS store_gifts store_purchase ui_kit ui_nav ui_theme)

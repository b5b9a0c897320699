talvero_module(NAME ui_theme_logic LAYER logic
  SOURCES palette.cpp tone.cpp icons.cpp app_theme.cpp theme_controller.cpp easing.cpp
  DEPS core_async core_notifiers)
talvero_module(NAME ui_theme LAYER ui
  SOURCES fonts.cpp theme_install.cpp text_direction.cpp card_shadow.cpp
  DEPS ui_theme_logic)
# Telling Pango about fonts added to fontconfig needs pangoft2.
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET pangoft2)
target_link_libraries(ui_theme PUBLIC PkgConfig::PANGOFT2)

# Grapheme clusters through ICU's break iterator; the library is opened with
# the first text to segment (its headers only at build time).
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
talvero_module(NAME store_reviews LAYER logic
  SOURCES reviews_repository.cpp review_form.cpp grapheme_limit.cpp
  DEPS core_api core_async core_records PkgConfig::ICU_UC)
talvero_module(NAME store_reviews_ui LAYER ui
  SOURCES review_dialog.cpp
  DEPS store_reviews ui_nav ui_kit)

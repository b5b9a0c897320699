# ICU's Persian calendar is the oracle of the date tests, and a test dependency only.
pkg_check_modules(ICU_ORACLE REQUIRED IMPORTED_TARGET icu-i18n icu-uc)

talvero_add_test(NAME test_core_format
  SOURCES persian_format_test.cpp jalali_sweep_test.cpp
  LIBS core_format PkgConfig::ICU_ORACLE
  ENV TZ=Asia/Tehran)

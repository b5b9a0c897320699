talvero_module(NAME core_format LAYER logic
  SOURCES
    jalali.cpp
    persian_format.cpp
    digits_only_formatter.cpp
  DEPS core_records)

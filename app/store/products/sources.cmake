talvero_module(NAME store_products LAYER logic
  SOURCES product_rules.cpp
  DEPS core_records core_format)

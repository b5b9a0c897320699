talvero_add_test(NAME test_store_products
  SOURCES product_rules_test.cpp
  LIBS store_products
  TIMEOUT 60)

talvero_add_test(NAME test_store_products
  SOURCES product_rules_test.cpp
  LIBS store_products
  TIMEOUT 60)
talvero_add_test(NAME test_products_view_model
  SOURCES products_view_model_test.cpp
  LIBS store_products test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_products_page
  SOURCES products_page_test.cpp
  LIBS store_products_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 240
  ENV TZ=Asia/Tehran)

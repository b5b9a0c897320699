talvero_add_test(NAME test_my_subscriptions_view_model
  SOURCES my_subscriptions_view_model_test.cpp
  LIBS services_subscriptions test_panel_world
  TIMEOUT 120)
talvero_add_test(NAME test_my_subscriptions_page
  SOURCES my_subscriptions_page_test.cpp
  LIBS services_subscriptions_ui ui_nav test_panel_world test_page_window test_ui_support GTK
  TIMEOUT 180
  ENV TZ=Asia/Tehran)

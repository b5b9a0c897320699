# UI test helpers: set-up, finding widgets, clicks, snacks and screenshots.
add_library(test_ui_support STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/a11y_fields.cpp)
target_include_directories(test_ui_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(test_ui_support PUBLIC PkgConfig::GTKMM GTest::gtest ui_theme ui_nav PRIVATE talvero_warnings)

# A page shown in a toplevel with the navigator's modal host; page_test.h
# (header only) is the fixture holding one beside a test world.
add_library(test_page_window STATIC ${CMAKE_CURRENT_LIST_DIR}/page_window.cpp)
target_link_libraries(test_page_window PUBLIC test_ui_support ui_nav ui_kit PRIVATE talvero_warnings)

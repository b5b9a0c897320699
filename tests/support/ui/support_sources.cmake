# UI test helpers: set-up, finding widgets, clicks and screenshots.
add_library(test_ui_support STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_test.cpp)
target_include_directories(test_ui_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(test_ui_support PUBLIC PkgConfig::GTKMM GTest::gtest frame_theme PRIVATE talvero_warnings)

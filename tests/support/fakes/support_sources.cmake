add_library(test_fakes STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_plugins.cpp)
target_include_directories(test_fakes PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(test_fakes PUBLIC talvero_engine PkgConfig::GIO PRIVATE talvero_warnings)

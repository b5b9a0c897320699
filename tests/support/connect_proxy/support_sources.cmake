# A counting HTTP CONNECT proxy for the API client's route tests.
add_library(connect_proxy_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/connect_proxy.cpp)
target_include_directories(connect_proxy_lib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(connect_proxy_lib PUBLIC Threads::Threads PRIVATE talvero_warnings)

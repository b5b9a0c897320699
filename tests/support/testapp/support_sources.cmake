# The stand-in application library the runner's tests load as lib/libappcode.so.
add_library(talvero_testapp SHARED "${CMAKE_CURRENT_LIST_DIR}/testapp.cpp")
target_link_libraries(talvero_testapp PRIVATE talvero_engine PkgConfig::GTK3 talvero_warnings)
set_target_properties(talvero_testapp PROPERTIES CXX_VISIBILITY_PRESET hidden)

talvero_add_test(NAME test_standin_core
  SOURCES standin_core_test.cpp
  LIBS talvero_standin_core_path nlohmann_json::nlohmann_json Threads::Threads
  TIMEOUT 120)
target_include_directories(test_standin_core PRIVATE ${CMAKE_SOURCE_DIR})

talvero_add_test(NAME test_core_records
  SOURCES json_read_test.cpp subscription_test.cpp records_test.cpp
  LIBS core_records
  ENV TZ=Asia/Tehran)

talvero_add_test(NAME test_engine_codec SOURCES codec_test.cpp LIBS talvero_engine)
talvero_add_test(NAME test_engine_messenger SOURCES messenger_test.cpp LIBS talvero_engine)
talvero_add_test(NAME test_engine_plugins SOURCES plugins_test.cpp LIBS talvero_engine)

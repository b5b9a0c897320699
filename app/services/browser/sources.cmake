talvero_module(NAME services_browser LAYER logic SOURCES web_address.cpp navigation_policy.cpp)

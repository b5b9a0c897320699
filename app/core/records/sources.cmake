talvero_module(NAME core_records LAYER logic
  SOURCES
    date_time.cpp
    json_read.cpp
    workspace.cpp
    product.cpp
    subscription.cpp
    purchase.cpp
    user_profile.cpp
    login.cpp)

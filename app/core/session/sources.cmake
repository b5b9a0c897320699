talvero_module(NAME core_session LAYER logic
  SOURCES session_requests.cpp auth_controller.cpp login_calls.cpp profile_update.cpp
  DEPS core_api core_settings core_records core_notifiers core_async)

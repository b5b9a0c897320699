talvero_module(NAME core_notifiers LAYER logic
  SOURCES notifiers.cpp external_link.cpp notifier_tasks.cpp
  DEPS core_async)

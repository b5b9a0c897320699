/*
 * Hardens the process and sets the locale before creating the application, then returns its exit
 * status.
 */
#include "runner/hardening.h"
#include "runner/my_application.h"
#include "runner/toolkit_locale.h"

int main(int argc, char** argv) {
  harden_process();
  use_toolkit_locale();
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}

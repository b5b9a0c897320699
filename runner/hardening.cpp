#include "runner/hardening.h"

#include <sys/prctl.h>

#include <cstdlib>

void harden_process() {
  // No core dumps and no ptrace attach by other processes of the user.
  prctl(PR_SET_DUMPABLE, 0);

  // Engine switches that would open an inspector, disable the web process
  // sandbox or inject code are never taken from the environment.
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  unsetenv("WEBKIT_INJECTED_BUNDLE_PATH");
  unsetenv("WEBKIT_EXEC_PATH");

  if (getenv("WSL_DISTRO_NAME") != nullptr) setenv("GDK_BACKEND", "x11", 0);
}

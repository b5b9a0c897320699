/*
 * Runs harden_process() on the test process itself under several environments, then checks the
 * variables it leaves and that the process is no longer dumpable. These changes outlast the test.
 */
#include "runner/hardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Keeps an unset variable apart from an empty one.
std::optional<std::string> env(const char* name) {
  const char* v = getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(Hardening, RemovesWebKitSwitchesAndPicksX11UnderWsl) {
  const char* switches[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER",
                            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
                            "WEBKIT_INJECTED_BUNDLE_PATH", "WEBKIT_EXEC_PATH"};
  // An empty optional means the variable is unset. The mere presence of the WSL name counts, even
  // when it is empty.
  const struct {
    const char* what;
    std::optional<std::string> wsl, backendBefore, backendAfter;
  } cases[] = {
      {"not WSL", std::nullopt, std::nullopt, std::nullopt},
      {"not WSL keeps backend", std::nullopt, "wayland", "wayland"},
      {"WSL sets x11", "Debian", std::nullopt, "x11"},
      {"WSL with an empty name", "", std::nullopt, "x11"},
      {"WSL keeps a set backend", "Debian", "wayland", "wayland"},
  };
  // Every variable is set or unset anew, since the previous round leaves its own result behind,
  // such as GDK_BACKEND=x11 after the third case.
  for (const auto& c : cases) {
    for (const char* s : switches) setenv(s, "1", 1);
    c.wsl ? setenv("WSL_DISTRO_NAME", c.wsl->c_str(), 1) : unsetenv("WSL_DISTRO_NAME");
    c.backendBefore ? setenv("GDK_BACKEND", c.backendBefore->c_str(), 1) : unsetenv("GDK_BACKEND");
    harden_process();
    for (const char* s : switches) EXPECT_EQ(env(s), std::nullopt) << c.what << " " << s;
    EXPECT_EQ(env("GDK_BACKEND"), c.backendAfter) << c.what;
  }
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
}

}  // namespace

// The stateful panel of the demo run: accounts, device slots, sessions,
// profile, products, subscriptions and inbox, announcements (read state per
// account), support contacts, the latest version and the store
// (demo_panel_store.h), with sample data in Persian; and the proxy mode's
// servers, sealed configurations and /ping.
// install() puts its routes on a FakePanel, so tests can drive the same
// handlers in-process; scripted answers queued on the FakePanel still come
// first.
//
// Sample accounts (both take the password and the SMS code of Options):
// - kDemoPhone: profile not completed yet, one other device bound, so the
//   first login from the program takes the second of its two device slots;
// - kFullPhone: both device slots taken by other devices, so a login from a
//   new device answers with the device-limit list.
// A number that is not known gets an account on its first verified SMS code
// (login or sign-up); password login needs a known account.
#pragma once

#include "tests/support/panel/demo_panel_org.h"
#include "tests/support/panel/fake_panel.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvero::testsupport {

// Now plus offsetSeconds as the demo panel writes its dates: ISO 8601, UTC.
std::string isoFromNow(long long offsetSeconds);

class DemoPanel {
 public:
  static constexpr const char* kDemoPhone = "09121234567";
  static constexpr const char* kFullPhone = "09127654321";
  static constexpr int kDeviceLimit = 2;
  static constexpr int kCodeTtlSeconds = 120;

  struct Options {
    std::string password = "demo1234";
    std::string smsCode = "12345";
    // A JSON file that keeps accounts and sessions across runs; empty: memory only.
    std::string statePath;
    // The "latest" of GET /version?platform=linux.
    std::string latestVersion = "1.3.0";
    // How long GET /ping waits before it answers.
    std::chrono::milliseconds pingDelay{0};
  };

  DemoPanel();
  explicit DemoPanel(Options options);
  ~DemoPanel();
  DemoPanel(const DemoPanel&) = delete;
  DemoPanel& operator=(const DemoPanel&) = delete;

  const Options& options() const;

  // Registers every route under FakePanel::kApiBase. The routes share this
  // panel's state and stay valid after the DemoPanel object is gone.
  void install(FakePanel& panel);

  // Inspection for tests (thread-safe).
  struct DeviceView {
    std::string id;
    std::string label;
    std::string publicKey;
  };
  std::vector<DeviceView> devicesOf(const std::string& phone) const;
  // The stored profile as GET /profile answers it, or nullopt for an unknown number.
  std::optional<nlohmann::ordered_json> profileOf(const std::string& phone) const;
  bool isSessionValid(const std::string& accessToken) const;
  // How many of the sample announcements the account has not read (0 for an unknown number).
  int unreadAnnouncementsOf(const std::string& phone) const;
  // The organisation panel's switches (after install()).
  DemoOrgSwitches organisation() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace talvero::testsupport

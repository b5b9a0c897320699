// The wallet page's logic against the fake panel.
#include "app/store/wallet/wallet_view_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/notifiers/notifiers.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using OJson = nlohmann::ordered_json;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

const char* kCharged = "کیف پول شما شارژ شد.";

Answer wallet(std::int64_t balance, OJson extra = OJson::object()) {
  extra["balance"] = balance;
  return Answer::json(200, extra);
}

struct Screen {
  testsupport::VirtualClock clock;
  testsupport::PanelWorld world;
  AppNotifiers notifiers;
  std::vector<std::string> snacks;
  std::vector<std::string> opened;
  std::unique_ptr<WalletViewModel> vm;
  int notified = 0;
  ScopedListener listening;
  storetest::ChangeCount bumps{notifiers};

  // The clock is virtual: the program's own timings.
  WalletPollTimings pollTimings = kWalletPollTimings;

  explicit Screen(const std::string& name) : world(name) {}
  ~Screen() {
    // A poll still waiting ends with its page.
    vm.reset();
    clock.advance(std::chrono::hours(24));
  }
  WalletViewModel& make(std::int64_t initialAmount = 0, bool start = true) {
    WalletScreenHost host;
    host.showSnack = [this](const std::string& text, std::chrono::seconds) { snacks.push_back(withoutZwnj(text)); };
    host.openLink = [this](std::string url) -> Task<void> {
      opened.push_back(url);
      co_return;
    };
    host.pollTimings = pollTimings;
    vm = std::make_unique<WalletViewModel>(WalletRepository(*world.api), notifiers, initialAmount, std::move(host));
    listening = vm->listen([this] { ++notified; });
    if (start) vm->start();
    return *vm;
  }
  bool loaded() const { return !vm->loading(); }
  std::size_t topUps() const { return world.callsTo("/wallet/topup"); }
  std::size_t loads() const { return world.callsTo("/wallet"); }
  // Waits until a load of the view that started after `revision` was taken in.
  bool viewLoadedAfter(std::uint64_t revision) {
    return waitFor([&] { return vm->viewRevision() > revision; });
  }
  // Moves the clock one poll interval: a tick, whose load is waited for
  // unless that tick ended the poll. Returns whether the poll goes on.
  bool tick() {
    const auto revision = vm->viewRevision();
    clock.advance(pollTimings.interval);
    if (!vm->topUp().polling()) return false;  // this tick ended the poll (a rise ends it after its load)
    EXPECT_TRUE(viewLoadedAfter(revision));
    return vm->topUp().polling();
  }
  // Sends one more wallet request through the page's client and waits for
  // its answer: the panel answers in turn, so what was asked before it
  // (with no longer a wait) has been answered and taken in by then.
  void answeredInTurn() {
    try {
      runUntilComplete(WalletRepository(*world.api).fetchWallet());
    } catch (const ApiError&) {
    }
  }
  int charged() const { return static_cast<int>(std::count(snacks.begin(), snacks.end(), kCharged)); }
  void gateway() {
    world.panel.onApi("POST", "/wallet/topup", Answer::json(200, {{"paymentUrl", "https://pay.example/t/1"}}));
  }
};

TEST(WalletViewModel, VisibleLoadsShowErrorsAndSilentOnesNever) {
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"wallet", wallet(250000), std::nullopt},
      {"panel message", Answer::json(503, {{"error", "سرور در دسترس نیست"}}), "سرور در دسترس نیست"},
      {"a wrong kind of value", Answer::json(200, {{"balance", "12"}}), "خطا در دریافت کیف پول"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(std::string("wallet_vm_loads_") + std::to_string(&c - cases));
    screen.world.panel.onApi("GET", "/wallet", c.answer);
    auto& vm = screen.make();
    EXPECT_TRUE(vm.loading());
    ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
    if (c.error) {
      EXPECT_EQ(vm.error(), c.error);
      EXPECT_FALSE(vm.view());
    } else {
      EXPECT_FALSE(vm.error());
      EXPECT_EQ(vm.view()->balance, 250000);
      // A failing silent load keeps what is shown.
      screen.world.panel.onApi("GET", "/wallet", Answer::json(500, {{"error", "x"}}));
      runUntilComplete(vm.loadWallet(true));
      EXPECT_FALSE(vm.error());
      EXPECT_EQ(vm.view()->balance, 250000);
    }
  }
}

TEST(WalletViewModel, AnOlderAnswerNeverReplacesANewerOne) {
  Screen screen("wallet_vm_order");
  screen.world.panel.onApi("GET", "/wallet", wallet(100));
  auto& vm = screen.make();
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  screen.world.panel.queueApi("GET", "/wallet", wallet(1).after(120ms));
  screen.world.panel.queueApi("GET", "/wallet", wallet(2));
  bool olderEnded = false;
  spawnWithCallback(vm.loadWallet(), nullptr, [&](std::exception_ptr) { olderEnded = true; });
  runUntilComplete(vm.loadWallet(true));
  EXPECT_EQ(vm.view()->balance, 2);
  EXPECT_FALSE(vm.loading());
  ASSERT_TRUE(waitFor([&] { return olderEnded; }));
  EXPECT_EQ(vm.view()->balance, 2);
}

TEST(WalletViewModel, ChangeCounterReloadsSilentlyUntilDisposed) {
  Screen screen("wallet_vm_changes");
  screen.world.panel.onApi("GET", "/wallet", wallet(100));
  auto& vm = screen.make();
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  screen.world.panel.onApi("GET", "/wallet", wallet(900).after(60ms));
  screen.notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return screen.loads() == 2u; }));
  EXPECT_FALSE(vm.loading());  // silent: the page stays as it is meanwhile
  ASSERT_TRUE(waitFor([&] { return vm.view()->balance == 900; }));

  screen.world.panel.onApi("GET", "/wallet", Answer::json(500, {{"error", "x"}}));
  screen.notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return screen.loads() == 3u; }));
  screen.answeredInTurn();
  EXPECT_FALSE(vm.error());
  EXPECT_EQ(vm.view()->balance, 900);

  const auto loads = screen.loads();
  vm.dispose();
  screen.notifiers.bumpChangeCounter();
  screen.answeredInTurn();  // a reload, had one started, would be in the log before this
  EXPECT_EQ(screen.loads(), loads + 1);
}

TEST(WalletViewModel, InitialAmountPrefillsTheField) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, ""}, {-5, ""}, {730000, "730000"}};
  for (const auto& [initial, text] : cases) {
    Screen screen("wallet_vm_initial_" + std::to_string(initial));
    auto& vm = screen.make(initial, false);
    EXPECT_EQ(vm.amountText(), text);
  }
}

TEST(WalletViewModel, AmountFieldTable) {
  Screen screen("wallet_vm_amounts");
  screen.world.panel.onApi("GET", "/wallet", wallet(0, {{"topup", {{"min", 50000}, {"max", 5000000}}}}));
  screen.gateway();
  auto& vm = screen.make();
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  struct Case {
    const char* typed;
    const char* field;  // ASCII digits, at most ten
    std::optional<std::string> error;
    std::optional<std::int64_t> sent;
  };
  const Case cases[] = {
      {"", "", "مبلغ را وارد کنید.", {}},
      {"0", "0", "مبلغ را وارد کنید.", {}},
      {"۰۰۰", "000", "مبلغ را وارد کنید.", {}},
      {"۵۰۰۰۰۰", "500000", {}, 500000},            // pasted Persian digits
      {"٤٥٠٠٠٠", "450000", {}, 450000},            // Arabic-Indic
      {"۱۲۰,۰۰۰ تومان", "120000", {}, 120000},    // separators and letters dropped
      {"20000", "20000", "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است.", {}},
      {"99999999999", "9999999999", "حداکثر مبلغ شارژ ۵٬۰۰۰٬۰۰۰ تومان است.", {}},  // ten digits kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    screen.world.panel.clearRequests();
    vm.setAmountText(c.typed);
    EXPECT_EQ(vm.amountText(), c.field);
    EXPECT_FALSE(vm.topUpError());
    runUntilComplete(vm.startWalletTopUp());
    if (c.error) {
      ASSERT_TRUE(vm.topUpError());
      EXPECT_EQ(withoutZwnj(*vm.topUpError()), *c.error);
      EXPECT_EQ(screen.topUps(), 0u);
      // Any edit clears the refusal.
      vm.setAmountText(c.field);
      EXPECT_FALSE(vm.topUpError());
    } else {
      EXPECT_FALSE(vm.topUpError());
      ASSERT_EQ(screen.topUps(), 1u);
      EXPECT_EQ(screen.world.lastTo("/wallet/topup").json()["amount"], *c.sent);
    }
  }
}

TEST(WalletViewModel, TenDigitAmountsGoAsWholeNumbers) {
  Screen screen("wallet_vm_ten_digits");
  screen.world.panel.onApi("GET", "/wallet", wallet(0));
  screen.gateway();
  auto& vm = screen.make();
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  vm.setAmountText("۹۸۷۶۵۴۳۲۱۹");
  EXPECT_EQ(vm.amount(), 9876543219);
  EXPECT_EQ(withoutZwnj(vm.rangeLine()), "۹٬۸۷۶٬۵۴۳٬۲۱۹ تومان");
  runUntilComplete(vm.startWalletTopUp());
  EXPECT_EQ(screen.world.lastTo("/wallet/topup").body, R"({"amount":9876543219})");
}

TEST(WalletViewModel, PresetsFollowTheBounds) {
  struct Case {
    OJson topup;
    std::vector<std::int64_t> presets;
    const char* range;  // the line under an empty field
  };
  const Case cases[] = {
      {{{"min", 150000}, {"max", 600000}}, {200000, 500000}, "از ۱۵۰٬۰۰۰ تومان تا ۶۰۰٬۰۰۰ تومان"},
      {OJson::object(), {100000, 200000, 500000, 1000000}, ""},
      {{{"min", 100000}}, {100000, 200000, 500000, 1000000}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topup.dump());
    Screen screen("wallet_vm_presets_" + std::to_string(&c - cases));
    screen.world.panel.onApi("GET", "/wallet", wallet(0, {{"topup", c.topup}}));
    auto& vm = screen.make();
    ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
    EXPECT_EQ(vm.presets(), c.presets);
    EXPECT_EQ(vm.rangeLine(), c.range);
    runUntilComplete(vm.startWalletTopUp());
    ASSERT_TRUE(vm.topUpError());
    vm.selectPreset(c.presets.back());
    EXPECT_EQ(vm.amountText(), std::to_string(c.presets.back()));
    EXPECT_FALSE(vm.topUpError());  // a chip clears the refusal
  }
}

TEST(WalletViewModel, ADoublePressSendsOneRequest) {
  Screen screen("wallet_vm_double");
  screen.world.panel.onApi("GET", "/wallet", wallet(0));
  screen.world.panel.onApi("POST", "/wallet/topup",
                           Answer::json(200, {{"paymentUrl", "https://pay.example/t/1"}}).after(80ms));
  auto& vm = screen.make(200000);
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  spawn(vm.startWalletTopUp());
  EXPECT_TRUE(vm.topUpBusy());
  spawn(vm.startWalletTopUp());
  ASSERT_TRUE(waitFor([&] { return !vm.topUpBusy(); }));
  EXPECT_EQ(screen.topUps(), 1u);
  EXPECT_EQ(screen.opened.size(), 1u);
}

// The poll runs through the page's own load: the view it shows is what the
// poll compares.
TEST(WalletViewModel, ResumeStartsOnePollThatTellsOnlyARise) {
  Screen screen("wallet_vm_poll");
  screen.world.panel.onApi("GET", "/wallet", wallet(1000));
  screen.gateway();
  auto& vm = screen.make(200000);
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  vm.onWalletResumed();  // no gateway opened yet: nothing
  EXPECT_FALSE(vm.topUp().polling());
  screen.clock.advance(screen.pollTimings.interval * 10);
  EXPECT_EQ(screen.loads(), 1u);

  runUntilComplete(vm.startWalletTopUp());
  ASSERT_EQ(screen.opened.size(), 1u);
  EXPECT_EQ(screen.snacks.at(0), "پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد بهروز میشود.");
  // A purchase takes money before the top-up lands: no success for a fall.
  screen.world.panel.queueApi("GET", "/wallet", wallet(400));
  screen.world.panel.queueApi("GET", "/wallet", wallet(400));
  screen.world.panel.onApi("GET", "/wallet", wallet(200400));
  const auto revision = vm.viewRevision();
  vm.onWalletResumed();
  vm.onWalletResumed();  // the second return does not restart the poll
  ASSERT_TRUE(screen.viewLoadedAfter(revision));  // the poll's first load: 400
  EXPECT_TRUE(screen.tick());                      // 400 again: the baseline
  EXPECT_EQ(screen.charged(), 0);
  EXPECT_FALSE(screen.tick());                     // the rise
  EXPECT_EQ(screen.charged(), 1);
  EXPECT_EQ(vm.view()->balance, 200400);
  EXPECT_FALSE(vm.topUp().polling());
  EXPECT_EQ(screen.bumps(), 1);
  // The first load, the poll's three, and the page's reload on the change.
  ASSERT_TRUE(waitFor([&] { return screen.loads() == 5u; }));
  screen.clock.advance(screen.pollTimings.interval * 10);
  EXPECT_EQ(screen.loads(), 5u);
  EXPECT_EQ(screen.charged(), 1);

  // Only a fall: the poll runs out after its ticks and tells nothing.
  runUntilComplete(vm.startWalletTopUp());
  screen.world.panel.onApi("GET", "/wallet", wallet(100));
  const auto again = vm.viewRevision();
  vm.onWalletResumed();
  ASSERT_TRUE(screen.viewLoadedAfter(again));
  int ticks = 1;
  while (screen.tick()) ++ticks;
  EXPECT_EQ(ticks, screen.pollTimings.ticks);
  EXPECT_EQ(screen.loads(), 5u + std::size_t(screen.pollTimings.ticks));
  EXPECT_FALSE(vm.topUp().polling());
  EXPECT_EQ(screen.charged(), 1);
  EXPECT_EQ(screen.bumps(), 1);
}

TEST(WalletViewModel, OverlappingTicksTellTheRiseOnce) {
  Screen screen("wallet_vm_overlap");
  screen.world.panel.onApi("GET", "/wallet", wallet(1000));
  screen.gateway();
  auto& vm = screen.make(200000);
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  runUntilComplete(vm.startWalletTopUp());
  // Each load outlasts several ticks.
  screen.world.panel.onApi("GET", "/wallet", wallet(201000).after(200ms));
  vm.onWalletResumed();
  screen.clock.advance(screen.pollTimings.interval * 3);
  ASSERT_TRUE(waitFor([&] { return screen.charged() == 1; }));
  ASSERT_TRUE(waitFor([&] { return screen.loads() >= 5u; }));
  screen.answeredInTurn();  // the other ticks' loads come back
  EXPECT_EQ(screen.charged(), 1);
  EXPECT_EQ(screen.bumps(), 1);
  EXPECT_EQ(vm.view()->balance, 201000);
}

TEST(WalletViewModel, NothingIsShownAfterDisposal) {
  Screen screen("wallet_vm_disposed");
  screen.world.panel.onApi("GET", "/wallet", wallet(1000));
  screen.gateway();
  auto& vm = screen.make(200000);
  ASSERT_TRUE(waitFor([&] { return screen.loaded(); }));
  runUntilComplete(vm.startWalletTopUp());
  screen.world.panel.onApi("GET", "/wallet", wallet(201000).after(30ms));
  vm.onWalletResumed();
  screen.clock.advance(screen.pollTimings.interval);  // a tick's load on its way too
  vm.dispose();
  const int notified = screen.notified;
  ASSERT_TRUE(waitFor([&] { return screen.loads() == 3u; }));
  screen.answeredInTurn();
  screen.clock.advance(screen.pollTimings.interval * 10);
  EXPECT_EQ(screen.charged(), 0);
  EXPECT_EQ(screen.notified, notified);
  screen.vm.reset();
  screen.clock.advance(screen.pollTimings.interval * 10);
  EXPECT_EQ(screen.loads(), 4u);
}

}  // namespace
}  // namespace talvero

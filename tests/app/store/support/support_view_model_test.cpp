// The support page's logic against the fake panel.
#include "app/store/support/support_view_model.h"

#include <gtest/gtest.h>

#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

Answer body(const char* text) { return Answer::raw(200, text, "application/json"); }

// A view model wired to a fake panel and to recording callbacks. The view model is declared last,
// so it is destroyed first, while the world and the lists it works with still exist. The callbacks
// capture this, so a Page has to stay where it was built.
struct Page {
  testsupport::PanelWorld world;
  std::vector<std::string> copied, snacks, opened;
  std::unique_ptr<SupportViewModel> vm;

  explicit Page(const std::string& name) : world(name) {
    SupportActionsHost host;
    // The url is taken by value so the coroutine still has it after the delay. The 50 ms give a
    // test time to dispose the view model while an address is being opened.
    host.openLink = [this](std::string url) -> Task<void> {
      co_await delay(50ms);
      // The address is recorded before the check, so a refused one such as "tel:021" is listed in
      // opened too.
      opened.push_back(url);
      if (!url.starts_with("https:")) throw std::invalid_argument("unsupported url");
    };
    host.copyText = [this](const std::string& text) { copied.push_back(text); };
    host.showSnack = [this](const std::string& text) { snacks.push_back(testsupport::withoutZwnj(text)); };
    vm = std::make_unique<SupportViewModel>(SupportRepository(*world.api), host);
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& contact : vm->contacts()) out.push_back(contact.label);
    return out;
  }
};

TEST(SupportViewModel, ListEmptyAndErrorStates) {
  struct Case {
    const char* name;
    Answer answer;
    std::vector<std::string> labels;
    std::optional<std::string> error;  // without U+200C
  };
  // An answer with neither list is an empty page, not an error. A failed request shows the message
  // that came with it, while a body of the wrong shape has no message of its own and gets the
  // page's general text.
  const Case cases[] = {
      {"contacts then social", body(R"({"social": [{"label": "s"}], "contacts": [{"label": "c"}]})"), {"c", "s"},
       std::nullopt},
      {"only social", body(R"({"social": [{"label": "s"}]})"), {"s"}, std::nullopt},
      {"neither", body("{}"), {}, std::nullopt},
      {"panel message", Answer::json(503, {{"message", "بعداً تلاش کنید"}}), {}, "بعداً تلاش کنید"},
      {"wrong shape", body(R"({"contacts": ["x"]})"), {}, "دریافت راههای ارتباط ممکن نشد."},
      // The client's own ApiError for a network failure.
      {"no answer", Answer::dropConnection(), {}, "ارتباط با سرور برقرار نشد. اتصال خود را بررسی کنید."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index makes the name of each world different: support_vm_states_0,
    // support_vm_states_1 and so on.
    Page page(std::string("support_vm_states_") + std::to_string(&c - cases));
    page.world.panel.onApi("GET", "/support", c.answer);
    auto& vm = *page.vm;
    // The state is loading before the first load is even started, so a new page never shows as
    // empty for a moment.
    EXPECT_TRUE(vm.loading());
    runUntilComplete(vm.loadSupport());
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(page.labels(), c.labels);
    if (c.error) {
      ASSERT_TRUE(vm.error());
      EXPECT_EQ(testsupport::withoutZwnj(*vm.error()), *c.error);
    } else {
      EXPECT_FALSE(vm.error());
    }
  }
}

TEST(SupportViewModel, RetryClearsTheErrorAndAnOlderAnswerIsDropped) {
  Page page("support_vm_retry");
  page.world.panel.onApi("GET", "/support", Answer::json(500, {{"error", "خطا"}}));
  runUntilComplete(page.vm->loadSupport());
  ASSERT_TRUE(page.vm->error());

  // The queued answer is used once, ahead of the standing one: the first load gets "old" after 400
  // ms, the second gets "new" at once.
  page.world.panel.queueApi("GET", "/support", body(R"({"contacts": [{"label": "old"}]})").after(400ms));
  page.world.panel.onApi("GET", "/support", body(R"({"contacts": [{"label": "new"}]})"));
  bool olderDone = false;
  spawnWithCallback(page.vm->loadSupport(), nullptr, [&](std::exception_ptr) { olderDone = true; });
  // The old error goes as soon as a load starts, not when its answer arrives.
  EXPECT_FALSE(page.vm->error());
  EXPECT_TRUE(page.vm->loading());
  // The failed load was the first call. Waiting for the second makes sure the older load has taken
  // the queued answer before the newer one is sent.
  ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/support") == 2; }));
  runUntilComplete(page.vm->loadSupport());
  // Without this wait the check below could pass only because the older answer had not arrived
  // yet.
  ASSERT_TRUE(waitFor([&] { return olderDone; }));
  EXPECT_EQ(page.labels(), std::vector<std::string>{"new"});
  EXPECT_FALSE(page.vm->loading());
}

TEST(SupportViewModel, ActionsReachThePageOnlyWhileItIsMounted) {
  Page page("support_vm_actions");
  SupportContact link{"تلگرام", "https://t.me/talvero", "telegram", "https://t.me/talvero"};
  SupportContact phone{"تلفن", "021-1234", "phone", "tel:021"};
  SupportContact handle{"بله", "@talvero", "bale", std::nullopt};
  runUntilComplete(page.vm->tap(link));
  runUntilComplete(page.vm->tap(phone));
  runUntilComplete(page.vm->tap(handle));
  page.vm->copy("021-1234");
  // The refused address is listed because the opener records it before it throws. The first snack
  // comes from that throw; the successful link gives none.
  EXPECT_EQ(page.opened, (std::vector<std::string>{"https://t.me/talvero", "tel:021"}));
  EXPECT_EQ(page.copied, (std::vector<std::string>{"@talvero", "021-1234"}));
  EXPECT_EQ(page.snacks, (std::vector<std::string>{"باز کردن این لینک ممکن نشد.", "کپی شد", "کپی شد"}));

  // The page leaves while a failing address is being opened: no snack.
  bool done = false;
  spawnWithCallback(page.vm->tap(phone), nullptr, [&](std::exception_ptr) { done = true; });
  // This runs within the opener's 50 ms. The task still runs to its end and sets done, but its
  // failure no longer reaches the page.
  page.vm->dispose();
  ASSERT_TRUE(waitFor([&] { return done; }));
  page.vm->copy("x");
  runUntilComplete(page.vm->tap(handle));
  EXPECT_EQ(page.snacks.size(), 3u);
  EXPECT_EQ(page.copied.size(), 2u);
}

}  // namespace
}  // namespace talvero

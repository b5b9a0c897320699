// The invoices and payments lists' state against the fake panel.
#include <gtest/gtest.h>

#include "app/store/invoices/invoices_view_model.h"
#include "app/store/payments/payments_view_model.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

Answer body(const char* text) { return Answer::raw(200, text, "application/json"); }

struct Case {
  const char* name;
  Answer answer;
  std::size_t count;   // items shown
  const char* error;   // without U+200C; none: no error
};

// Loads each case into a fresh model, then a retry that succeeds.
template <class Model, class Repository>
void checkStates(const char* path, const std::vector<Case>& cases, const char* okBody) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index comes from pointer arithmetic, which holds only because c is a reference
    // into the vector; a copy would give nonsense. The third case for "/payments" gets the world
    // name lists_vm_payments2.
    testsupport::PanelWorld world(std::string("lists_vm_") + (path + 1) + std::to_string(&c - cases.data()));
    world.panel.onApi("GET", path, c.answer);
    Model vm{Repository(*world.api)};
    // The model counts as loading from its construction on, before load() has been called.
    EXPECT_TRUE(vm.loading());
    runUntilComplete(vm.load());
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(vm.items().size(), c.count);
    if (c.error) {
      ASSERT_TRUE(vm.error());
      EXPECT_EQ(testsupport::withoutZwnj(*vm.error()), c.error);
    } else {
      EXPECT_FALSE(vm.error());
    }
    // A second onApi for the same path replaces the answer. The retry has to clear an earlier
    // error and replace the items, not add to them: the two-item case must end at one.
    world.panel.onApi("GET", path, body(okBody));
    runUntilComplete(vm.load());
    EXPECT_FALSE(vm.error());
    EXPECT_EQ(vm.items().size(), 1u);
  }
}

TEST(HistoryListViewModel, InvoicesListEmptyAndErrors) {
  checkStates<InvoicesViewModel, PurchasesRepository>(
      "/purchases/me",
      {{"list", body(R"([{"id": "a"}, {"id": "b", "status": "paid"}])"), 2, nullptr},
       {"empty", body("[]"), 0, nullptr},
       {"panel message", Answer::json(500, {{"error", "سرور در دسترس نیست"}}), 0, "سرور در دسترس نیست"},
       {"not a list", body(R"({"items": []})"), 0, "خطا در دریافت سفارشها"}},
      R"([{"id": "x"}])");
}

// An empty object is a valid row, but one amount sent as text or one element that is no object
// fails the whole list, with the fixed load error and no items.
TEST(HistoryListViewModel, PaymentsListEmptyAndErrors) {
  checkStates<PaymentsViewModel, PaymentsRepository>(
      "/payments",
      {{"list", body(R"([{"amount": 1}, {}])"), 2, nullptr},
       {"empty", body("[]"), 0, nullptr},
       {"panel message", Answer::json(403, {{"error", "دسترسی ندارید"}}), 0, "دسترسی ندارید"},
       {"amount as text", body(R"([{"amount": "۱۰۰"}])"), 0, "خطا در دریافت پرداختها"},
       {"element not an object", body(R"([5])"), 0, "خطا در دریافت پرداختها"}},
      R"([{"ref": "GW-1"}])");
}

TEST(HistoryListViewModel, OlderAnswersAndAnswersAfterCloseAreDropped) {
  testsupport::PanelWorld world("lists_vm_order");
  // The slow first answer holds three items and the quick second one holds one, so the final count
  // tells which was kept.
  world.panel.onApi("GET", "/payments", body(R"([{}, {}, {}])").after(300ms));
  auto vm = std::make_unique<PaymentsViewModel>(PaymentsRepository(*world.api));
  bool olderEnded = false;
  spawnWithCallback(vm->load(), nullptr, [&](std::exception_ptr) { olderEnded = true; });
  // The first request must have reached the panel before its answer is swapped, or both loads
  // could get the one-item list.
  ASSERT_TRUE(waitFor([&] { return world.callsTo("/payments") == 1u; }));
  world.panel.onApi("GET", "/payments", body(R"([{}])"));
  runUntilComplete(vm->load());
  // Without waiting for the older load to end, the count would be checked before the late answer
  // could do harm.
  ASSERT_TRUE(waitFor([&] { return olderEnded; }));
  EXPECT_EQ(vm->items().size(), 1u);

  // Closed while the answer is out: nothing changes, nothing breaks.
  world.panel.onApi("GET", "/payments", body(R"([{}, {}])").after(100ms));
  int changes = 0;
  // Listening starts after the earlier loads, so their notifications are not counted.
  ScopedListener watch = vm->listen([&] { ++changes; });
  bool closedEnded = false;
  spawnWithCallback(vm->load(), nullptr, [&](std::exception_ptr) { closedEnded = true; });
  // Checked without any wait: load() has to notify before it first suspends.
  EXPECT_EQ(changes, 1);  // loading shown
  vm->dispose();
  ASSERT_TRUE(waitFor([&] { return closedEnded; }));
  storetest::roundTrip(*world.api);
  EXPECT_EQ(changes, 1);
  // The dropped answer writes nothing, so the model stays in the loading state it had at
  // dispose(). The object itself must live until here, as the ended load and these checks still
  // use it.
  EXPECT_TRUE(vm->loading());
  vm.reset();
}

}  // namespace
}  // namespace talvero

// The my-subscriptions page's logic against the fake panel.
#include "app/services/subscriptions/my_subscriptions_view_model.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/services/subscriptions/subscription_rules.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

// Drives the subscriptions view model without widgets and checks its list, texts and requests
// against a fake panel. Small helpers assemble the panel's JSON answers, and a screen object
// bundles the panel, the hub, the notifiers and the model for one test. The central rule is about
// overlapping loads: a visible load shows progress and errors, a silent one does neither, and the
// result of an older load never replaces that of a newer one. Other tests cover sorting, pills,
// ordinals, the credit bar, reloads through the change counter and the handover of a service to
// the hub.
const char* kWorkspace =
    R"({"url": "https://assistant.talvero.localhost/w", "cookieDomain": ".assistant.talvero.localhost",
        "choiceCookie": "zr_ws_assistant"})";

// One subscription of the answer: id, product id, and the rest of the object.
std::string sub(const std::string& id, const std::string& product, const std::string& rest) {
  // Plain concatenation without escaping: rest has to be finished JSON members without the outer
  // braces, and it must not be empty because a comma precedes it.
  return R"({"id": ")" + id + R"(", "product": {"id": ")" + product + R"(", "name": "محصول )" + product +
         R"(", "durationDays": 30}, )" + rest + "}";
}
std::string answerOf(const std::vector<std::string>& subs) {
  std::string out = "[";
  // The separator goes before every element but the first, so an empty vector gives a valid "[]".
  for (std::size_t i = 0; i < subs.size(); ++i) out += (i ? ", " : "") + subs[i];
  return out + "]";
}
Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// The model is declared last and so destroyed first, while the world, hub and notifiers it was
// built with still exist. The info callback captures this, so a Screen has to stay where it was
// constructed.
struct Screen {
  testsupport::PanelWorld world;
  OpenServiceHub hub;
  AppNotifiers notifiers;
  std::vector<std::string> infos;
  std::unique_ptr<MySubscriptionsViewModel> vm;

  explicit Screen(const std::string& name) : world(name) {
    PurchaseFlowUi ui;
    ui.showInfoDialog = [this](const std::string& text) { infos.push_back(text); };
    vm = std::make_unique<MySubscriptionsViewModel>(ui, *world.api, hub, notifiers);
  }
  // The ids in display order, which can differ from the order of the panel's answer.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& s : vm->subscriptions()) out.push_back(s.id);
    return out;
  }
};

TEST(MySubscriptionsViewModel, ListsUsableSubscriptionsActiveFirstWithTheirPills) {
  Screen screen("mysubs_states");
  screen.world.panel.onApi("GET", "/subscriptions/me",
                           body(answerOf({
                               sub("expired", "p1", R"("status": "expired", "isActive": false, "daysRemaining": 0)"),
                               sub("queued", "p2", R"("status": "waiting", "isActive": false, "daysRemaining": 0)"),
                               sub("pre", "p3", R"("status": "waiting", "isActive": false, "preorder": true)"),
                               sub("paused", "p4", R"("status": "paused", "isActive": false, "daysRemaining": 7)"),
                               sub("six", "p5", R"("status": "active", "isActive": true, "daysRemaining": 6)"),
                               sub("five", "p6", R"("status": "active", "isActive": true, "daysRemaining": 5)"),
                               // "waiting" but active: counts as active.
                               sub("busy", "p7", R"("status": "waiting", "isActive": true, "daysRemaining": 20)"),
                           })));
  runUntilComplete(screen.vm->loadMySubscriptions());
  ASSERT_FALSE(screen.vm->loading());
  ASSERT_FALSE(screen.vm->error());
  // Active ones come first with the fewest days leading: 5, 6, 20. The inactive ones follow as
  // queued, pre, paused, and the expired one is dropped.
  EXPECT_EQ(screen.ids(), (std::vector<std::string>{"five", "six", "busy", "queued", "pre", "paused"}));

  struct Case {
    std::string id, pill;
    Tone tone;
    bool near;
  };
  // "five" and "six" pin the limit from both sides: 5 days left count as near expiry, 6 do not.
  // "busy" gets the active pill because isActive outweighs its "waiting" status.
  const Case cases[] = {
      {"five", "۵ روز مانده", Tone::warning, true}, {"six", "فعال", Tone::success, false},
      {"busy", "فعال", Tone::success, false},        {"queued", "در صف تخصیص", Tone::warning, false},
      {"pre", "در انتظار تحویل", Tone::info, false}, {"paused", "متوقف", Tone::warning, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto it = std::find_if(screen.vm->subscriptions().begin(), screen.vm->subscriptions().end(),
                           [&](const Subscription& s) { return s.id == c.id; });
    // Fatal, because the iterator is dereferenced right after.
    ASSERT_NE(it, screen.vm->subscriptions().end());
    const StatusPill pill = statusPill(*it);
    // Zero-width non-joiners are stripped from the real text, since the expected strings are
    // written without them.
    EXPECT_EQ(withoutZwnj(pill.text), c.pill);
    EXPECT_EQ(pill.tone, c.tone);
    EXPECT_EQ(nearExpiry(*it), c.near);
  }
}

TEST(MySubscriptionsViewModel, OrdinalsFollowTheAnswerOrderNotTheDisplayOrder) {
  Screen screen("mysubs_ordinals");
  screen.world.panel.onApi(
      "GET", "/subscriptions/me",
      body(answerOf({
          sub("a", "p1", R"("isActive": true, "daysRemaining": 20, "planName": "ماهانه")"),
          sub("b", "p1", R"("isActive": true, "daysRemaining": 3, "planName": " ماهانه ")"),
          sub("c", "p2", R"("isActive": true, "daysRemaining": 10, "planName": "ماهانه")"),
          sub("d", "p2", R"("isActive": true, "daysRemaining": 11, "planName": "سالانه")"),
          sub("e", "p3", R"("isActive": true, "daysRemaining": 12)"),
          sub("f", "p3", R"("isActive": true, "daysRemaining": 13, "planName": "  ")"),
      })));
  runUntilComplete(screen.vm->loadMySubscriptions());
  EXPECT_EQ(screen.ids().front(), "b");  // sorted first, numbered second
  // a and b have the same product, and their plans match once the spaces around b's are trimmed.
  // They are numbered as the panel sent them, so b is 2 although its 3 days put it at the top of
  // the list.
  EXPECT_EQ(screen.vm->ordinalOf("a"), 1);
  EXPECT_EQ(screen.vm->ordinalOf("b"), 2);
  EXPECT_EQ(screen.vm->ordinalOf("c"), std::nullopt);  // other plan of the same product
  EXPECT_EQ(screen.vm->ordinalOf("d"), std::nullopt);
  EXPECT_EQ(screen.vm->ordinalOf("e"), 1);  // no plan and a blank plan are the same
  EXPECT_EQ(screen.vm->ordinalOf("f"), 2);
}

TEST(MySubscriptionsViewModel, CreditBarShare) {
  auto subscription = [](std::int64_t days, std::int64_t duration) {
    Subscription s;
    s.isActive = true;
    s.daysRemaining = days;
    s.product.durationDays = duration;
    return s;
  };
  // The share is days left over the product's duration: 15 of 30 gives 0.5.
  EXPECT_DOUBLE_EQ(creditFraction(subscription(15, 30)), 0.5);
  // Without a duration there is nothing to divide by, and the bar is full.
  EXPECT_DOUBLE_EQ(creditFraction(subscription(10, 0)), 1.0);
  // 0 of 30 would be an empty bar; the lower bound of 0.04 keeps a sliver visible.
  EXPECT_DOUBLE_EQ(creditFraction(subscription(0, 30)), 0.04);
  // 90 of 30 would be 3.0 and is capped at a full bar.
  EXPECT_DOUBLE_EQ(creditFraction(subscription(90, 30)), 1.0);
}

TEST(MySubscriptionsViewModel, VisibleErrorsAndSilentFailures) {
  Screen screen("mysubs_errors");
  const std::string one = answerOf({sub("a", "p1", R"("isActive": true, "daysRemaining": 20)")});
  screen.world.panel.onApi("GET", "/subscriptions/me", body(one));
  runUntilComplete(screen.vm->loadMySubscriptions());
  ASSERT_EQ(screen.ids().size(), 1u);

  // A silent failure shows nothing and keeps the list.
  screen.world.panel.onApi("GET", "/subscriptions/me", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  // The argument true makes the load silent; the same failing answer is loaded visibly further
  // down to show the difference.
  runUntilComplete(screen.vm->loadMySubscriptions(true));
  EXPECT_FALSE(screen.vm->error());
  EXPECT_EQ(screen.ids().size(), 1u);

  // A visible one shows the panel's message, or the page's own text.
  runUntilComplete(screen.vm->loadMySubscriptions());
  ASSERT_TRUE(screen.vm->error());
  EXPECT_EQ(*screen.vm->error(), "سرور در دسترس نیست");
  screen.world.panel.onApi("GET", "/subscriptions/me", body("{}"));
  // The answer {} arrives with status 200 but is no list. There is no message from the panel to
  // show, so the page's own text appears.
  runUntilComplete(screen.vm->loadMySubscriptions());
  ASSERT_TRUE(screen.vm->error());
  EXPECT_EQ(withoutZwnj(*screen.vm->error()), "خطا در دریافت اشتراکها");
  // A silent success clears the error.
  screen.world.panel.onApi("GET", "/subscriptions/me", body(one));
  runUntilComplete(screen.vm->loadMySubscriptions(true));
  EXPECT_FALSE(screen.vm->error());
}

TEST(MySubscriptionsViewModel, AnOlderLoadNeverReplacesANewerOne) {
  const std::string older = answerOf({sub("old", "p1", R"("isActive": true, "daysRemaining": 20)")});
  const std::string newer = answerOf({sub("new", "p1", R"("isActive": true, "daysRemaining": 20)")});
  struct Case {
    const char* name;
    // The delay makes the first request finish last. A late result and a late error are both
    // tried, because either could overwrite the newer state.
    Answer slowVisible;
  };
  const Case cases[] = {
      {"older result", body(older).after(300ms)},
      {"older error", Answer::json(500, {{"error", "خطا"}}).after(300ms)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer difference gives the case's index, 0 or 1, and so a separate name for each
    // world. It works only because c is a reference into the array, not a copy.
    Screen screen(std::string("mysubs_order_") + std::to_string(&c - cases));
    // The visible load is asked first and answers last; the silent one
    // (a changeCounter reload) finishes in between.
    screen.world.panel.queueApi("GET", "/subscriptions/me", c.slowVisible);
    // Queued answers are handed out in order: the visible load takes the slow one and the silent
    // load this one.
    screen.world.panel.queueApi("GET", "/subscriptions/me", body(newer));
    bool visibleEnded = false;
    // The task is moved into the coroutine's own frame, so it lives as long as the coroutine waits
    // for it. Exceptions are swallowed, since only the end of the load matters here.
    spawn([](Task<void> load, bool& ended) -> Task<void> {
      try {
        co_await std::move(load);
      } catch (...) {
      }
      ended = true;
    }(screen.vm->loadMySubscriptions(), visibleEnded));
    // Without this wait the silent load could reach the panel first and take the slow answer meant
    // for the visible one.
    ASSERT_TRUE(waitFor([&] { return screen.world.callsTo("/subscriptions/me") == 1; }));
    runUntilComplete(screen.vm->loadMySubscriptions(true));
    EXPECT_EQ(screen.ids(), std::vector<std::string>{"new"});
    // The spinner is already off although the visible load is still waiting: the newer load has
    // settled the page.
    EXPECT_FALSE(screen.vm->loading());
    ASSERT_TRUE(waitFor([&] { return visibleEnded; }));  // the older answer came and was dropped
    EXPECT_EQ(screen.ids(), std::vector<std::string>{"new"});
    EXPECT_FALSE(screen.vm->error());
    EXPECT_FALSE(screen.vm->loading());
  }
}

TEST(MySubscriptionsViewModel, ChangeCounterReloadsQuietlyUntilDisposed) {
  Screen screen("mysubs_counter");
  screen.world.panel.onApi("GET", "/subscriptions/me", body("[]"));
  screen.vm->start();
  ASSERT_TRUE(waitFor([&] { return !screen.vm->loading(); }));
  EXPECT_EQ(screen.world.callsTo("/subscriptions/me"), 1u);
  // The delay keeps the reload running for a while, so a spinner would be seen by the check below,
  // and dispose() comes before the answer.
  screen.world.panel.onApi("GET", "/subscriptions/me", body("[]").after(200ms));
  screen.notifiers.bumpChangeCounter();
  EXPECT_FALSE(screen.vm->loading());  // no spinner
  // The reload has to be on its way before dispose(); otherwise the final count of 2 would not be
  // reached reliably.
  ASSERT_TRUE(waitFor([&] { return screen.world.callsTo("/subscriptions/me") == 2; }));
  screen.vm->dispose();
  screen.notifiers.bumpChangeCounter();
  // A call made after the bump, on the same client, has been answered: a
  // reload the bump started would have been asked by then.
  screen.world.panel.onApi("GET", "/round-trip", body("{}"));
  runUntilComplete(screen.world.api->apiGet("/round-trip"));
  EXPECT_EQ(screen.world.callsTo("/round-trip"), 1u);
  EXPECT_EQ(screen.world.callsTo("/subscriptions/me"), 2u);
}

TEST(MySubscriptionsViewModel, OpeningAServiceHandsTheHubTheCardsWorkspace) {
  Screen screen("mysubs_open");
  // Declared before the navigator, which takes a token from it.
  Lifetime navigatorLife;
  int popped = 0;
  InAppNavigator navigator{navigatorLife.token(), {}, [&] { ++popped; }};

  // The subscription is parsed directly and never loaded into the model, so what the hub receives
  // can only come from the object passed in.
  Subscription withWorkspace = parseSubscription(Json::parse(
      sub("a", "p1", std::string(R"("isActive": true, "daysRemaining": 9, "workspace": )") + kWorkspace)));
  runUntilComplete(screen.vm->openSubscriptionService(withWorkspace, navigator));
  ASSERT_TRUE(screen.hub.pendingRequest());
  EXPECT_EQ(screen.hub.pendingRequest()->subscription.id, "a");
  EXPECT_EQ(screen.hub.pendingRequest()->workspace.url, "https://assistant.talvero.localhost/w");
  EXPECT_TRUE(screen.hub.servicesShown());
  // Opening the service also closes the page once, through the navigator's callback.
  EXPECT_EQ(popped, 1);
  EXPECT_EQ(screen.world.callsTo("/subscriptions/me"), 0u);  // the card's own subscription
  EXPECT_TRUE(screen.infos.empty());

  // Active but without a workspace, so there is nothing to open.
  Subscription without = parseSubscription(Json::parse(sub("b", "p1", R"("isActive": true)")));
  const int before = screen.hub.requestId();
  runUntilComplete(screen.vm->openSubscriptionService(without, navigator));
  // The hub still holds the first request, so checking for a pending one would prove nothing. The
  // unchanged id shows that no second request was made; an info text appears instead.
  EXPECT_EQ(screen.hub.requestId(), before);
  ASSERT_EQ(screen.infos.size(), 1u);
  EXPECT_EQ(withoutZwnj(screen.infos[0]), "این سرویس فعلاً در اپ باز نمیشود. صفحه را تازه کنید یا بعداً تلاش کنید.");
}

}  // namespace
}  // namespace talvero

/*
 * Tests the parsing and refreshing of inbox counts, the filtering of external links and the
 * notifications of a change counter. JSON answers pass through an ordering object into a notifier,
 * and the tests check both the stored value and how often listeners ran. Two overlapping refreshes
 * are driven by hand-resolved completions, so the test decides which answer lands first and then
 * turns the GLib main context until the matching task reports its end. Links go through an opener
 * to a recording launcher, which shows what was let through.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "app/core/notifiers/external_link.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "engine/plugins.h"

namespace talvero {
namespace {

using nlohmann::json;

TEST(InboxCounts, AnswersTable) {
  struct Case {
    const char* body;
    std::optional<InboxCounts> expected;
  };
  // Fractions are cut (2.9 gives 2), null or missing keys count as 0, and unknown keys are
  // ignored. A number too large for a 32-bit int is clamped, so 1e300 gives 2147483647, but text
  // in place of a number rejects the whole answer.
  const Case cases[] = {
      {R"({"gifts": 2})", InboxCounts{2, 0}},
      {R"({"invites": 3})", InboxCounts{0, 3}},
      {R"({"gifts": 2.9, "invites": 1})", InboxCounts{2, 1}},
      {R"({"gifts": null, "extra": "x"})", InboxCounts{0, 0}},
      {R"({})", InboxCounts{0, 0}},
      {R"([1, 2])", std::nullopt},
      {R"("gifts")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"gifts": "2"})", std::nullopt},
      {R"({"gifts": 1e300})", InboxCounts{2147483647, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parseInboxCounts(json::parse(c.body)), c.expected);
  }
}

TEST(InboxCounts, NotifiesOnlyOnChange) {
  ValueNotifier<InboxCounts> counts;
  int notified = 0;
  counts.addListener([&] { ++notified; });
  // The order object writes its accepted answers into the notifier, so the notifier is declared
  // first and outlives it.
  InboxRefreshOrder order(counts);
  order.answer(order.begin(), json::parse(R"({"gifts": 2})"));
  EXPECT_EQ(counts.value(), (InboxCounts{2, 0}));
  // An equal value is no change: the listener count stays at 1 after this second answer.
  order.answer(order.begin(), json::parse(R"({"gifts": 2})"));
  EXPECT_EQ(notified, 1);
  order.answer(order.begin(), json::array());  // wrong shape keeps the old value
  EXPECT_EQ(counts.value(), (InboxCounts{2, 0}));
  EXPECT_EQ(notified, 1);
}

// A fetch whose answers the test releases in any order.
struct ScriptedFetch {
  std::deque<Completion<json>> pending;
  // Completions in the order the fetches started, so index 0 belongs to the oldest refresh.
  std::vector<Completion<json>> issued;
  InboxFetch fn() {
    return [this]() -> Task<json> {
      Completion<json> c;
      // The kept copy shares its state with the one awaited below, so resolving it from the test
      // resumes this coroutine.
      issued.push_back(c);
      co_return co_await c;
    };
  }
};

TEST(InboxRefresh, LateOlderAnswerLosesAndFailuresAreSilent) {
  ValueNotifier<InboxCounts> counts;
  InboxRefreshOrder order(counts);
  ScriptedFetch fetch;
  bool firstDone = false, secondDone = false;
  spawnWithCallback(refreshInboxCountsWith(fetch.fn(), order), nullptr,
                    [&](std::exception_ptr e) { EXPECT_FALSE(e); firstDone = true; });
  spawnWithCallback(refreshInboxCountsWith(fetch.fn(), order), nullptr,
                    [&](std::exception_ptr e) { EXPECT_FALSE(e); secondDone = true; });
  // Both fetches have started although the main context has not run yet, so a spawned task runs at
  // once up to its first wait. ASSERT protects the indexing that follows.
  ASSERT_EQ(fetch.issued.size(), 2u);
  // The newer refresh answers first with {5, 1}; the older answer {1, 0} arrives afterwards and
  // must be dropped.
  fetch.issued[1].resolve(json::parse(R"({"gifts": 5, "invites": 1})"));
  while (!secondDone) g_main_context_iteration(nullptr, TRUE);
  fetch.issued[0].resolve(json::parse(R"({"gifts": 1})"));
  while (!firstDone) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(counts.value(), (InboxCounts{5, 1}));

  // A 500 or no connection surfaces as an exception from the fetch: swallowed.
  InboxFetch failing = []() -> Task<json> {
    throw std::runtime_error("500");
    // Never reached, but a co_return makes the lambda a coroutine, so the exception travels inside
    // the Task instead of leaving the call itself.
    co_return json();
  };
  runUntilComplete(refreshInboxCountsWith(failing, order));
  EXPECT_EQ(counts.value(), (InboxCounts{5, 1}));
  // After the failure a fresh answer still applies.
  InboxFetch ok = []() -> Task<json> { co_return json::parse(R"({"gifts": 0, "invites": 0})"); };
  runUntilComplete(refreshInboxCountsWith(ok, order));
  EXPECT_EQ(counts.value(), (InboxCounts{0, 0}));
}

class RecordingLauncher : public engine::UrlLauncher {
 public:
  bool result = true;
  std::vector<std::string> launched;
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    launched.push_back(uri);
    // The answer comes from an idle callback, after launch has returned, so the opener has to wait
    // for it. The GLib callback takes only a plain pointer, hence the heap-allocated function,
    // which the callback deletes after its single run. The result is copied at launch time.
    g_idle_add_once([](gpointer p) { (*static_cast<std::function<void()>*>(p))(); delete static_cast<std::function<void()>*>(p); },
                    new std::function<void()>([done, r = result] { done(r); }));
  }
};

TEST(ExternalLink, OnlyHttpAndHttpsReachTheLauncher) {
  auto launcher = std::make_shared<RecordingLauncher>();
  auto openExternalLink = linkOpener(launcher.get());
  struct Case {
    const char* url;
    bool supported;
  };
  const Case cases[] = {
      {"https://example.invalid/pay?x=1", true},
      {"HTTP://Example.invalid/", true},
      {"mailto:someone@example.invalid", false},
      {"tg://resolve?domain=x", false},
      {"javascript:alert(1)", false},
      {"/relative/path", false},
      {"example.invalid", false},
      {"", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Emptied for each row, so the size checks below count this row's launches alone.
    launcher->launched.clear();
    if (c.supported) {
      EXPECT_NO_THROW(runUntilComplete(openExternalLink(c.url)));
      ASSERT_EQ(launcher->launched.size(), 1u);
      EXPECT_EQ(launcher->launched[0].rfind("http", 0), 0u) << "scheme is lower-cased";
    } else {
      try {
        runUntilComplete(openExternalLink(c.url));
        // Reached only if nothing was thrown; without it a link opened by mistake would pass
        // unnoticed.
        ADD_FAILURE() << "opened";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unsupported url");
      }
      EXPECT_TRUE(launcher->launched.empty());
    }
  }
  // A launcher that reports false must surface as a runtime_error, distinct from the
  // invalid_argument used for refused links.
  launcher->result = false;
  try {
    runUntilComplete(openExternalLink("https://example.invalid/"));
    ADD_FAILURE() << "reported success";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "could not open");
  }
}

TEST(ChangeCounter, EveryBumpNotifies) {
  AppNotifiers notifiers;
  int notified = 0;
  auto id = notifiers.changeCounter().addListener([&] { ++notified; });
  notifiers.bumpChangeCounter();
  notifiers.bumpChangeCounter();
  // The third bump comes after removal, so the count stays at 2.
  notifiers.changeCounter().removeListener(id);
  notifiers.bumpChangeCounter();
  EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace talvero

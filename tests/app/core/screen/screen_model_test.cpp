/*
 * Checks how a screen's actions and loads behave when their answers come late, out of order, as
 * failures or after the screen is gone. A small model derived from ScreenModel parks its requests
 * in a queue, in the order they began, and the tests resolve or fail the entries by hand. The main
 * loop then runs, either until a condition holds or, where nothing should change, until its queued
 * work is done. The fixture collects the failure texts and counts the notifications. A last test
 * covers the listener handle by itself.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/screen/screen_model.h"
#include "tests/support/main_loop.h"

namespace talvero {
namespace {

using testsupport::waitFor;

// A screen whose one action and one load wait on answers the test gives.
class CounterModel : public ScreenModel {
 public:
  explicit CounterModel(std::vector<std::string>* shown)
      : ScreenModel([shown](const std::string& text) { shown->push_back(text); }) {}

  int value = 0;
  int requests = 0;
  std::deque<Completion<int>> answers;

  Task<void> save() {
    auto action = beginAction();
    if (!action) co_return;
    try {
      const int answer = co_await call();
      // The action lives in this coroutine's frame, so it can still be asked after the model is
      // destroyed. Writing value touches the model, so it has to wait for a true answer.
      if (!action->apply()) co_return;
      value = answer;
    } catch (...) {
      action->fail(std::current_exception(), "ذخیره نشد.");
    }
  }

  // A page's load through the base: the loader, the error, the answer.
  LoadState page;
  std::vector<int> taken;
  Task<bool> loadPage(bool silent) {
    // The result says whether an answer came, not whether it was used: an answer overtaken by a
    // newer one still gives true but does not reach taken.
    return runLoad(page, silent, call(), "بارگذاری نشد.", [this](int answer) { taken.push_back(answer); });
  }

  Task<void> load() {
    // Taken before the wait, so loads are ranked by when they started and not by when their
    // answers come.
    const Ticket ticket = beginLoad();
    const int answer = co_await call();
    if (!apply(ticket)) co_return;
    value = answer;
    notify();
  }

 private:
  Task<int> call() {
    ++requests;
    answers.emplace_back();
    // Copied, because the wait can outlast the queue's entry: a test may pop it or destroy the
    // model. Copies share one answer, so resolving either ends the wait.
    Completion<int> answer = answers.back();
    co_return co_await answer;
  }
};

// Members are destroyed from last to first: the subscription before the model, and the model
// before the list it holds a bare pointer to.
struct ScreenModelTest : ::testing::Test {
  std::vector<std::string> shown;
  std::unique_ptr<CounterModel> model = std::make_unique<CounterModel>(&shown);
  int notified = 0;
  ScopedListener subscription = model->listen([this] { ++notified; });
};

TEST_F(ScreenModelTest, BusyDoublePressSendsOneRequest) {
  spawn(model->save());
  EXPECT_TRUE(model->busy());
  spawn(model->save());
  ASSERT_TRUE(waitFor([&] { return model->requests == 1; }));
  // Lets a wrongly sent second request show itself before the count is checked again.
  testsupport::runQueued();
  EXPECT_EQ(model->requests, 1);

  model->answers.front().resolve(7);
  ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
  EXPECT_EQ(model->value, 7);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(notified, 2);  // busy set, busy cleared

  spawn(model->save());  // free again
  ASSERT_TRUE(waitFor([&] { return model->requests == 2; }));
  model->answers.back().resolve(8);  // nothing left waiting at the end
  ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
}

// An ApiError's message is shown if it has one; an empty message or another kind of exception
// gives the screen's own text. A cancellation is thrown on and gets no text.
TEST_F(ScreenModelTest, FailureTextIsThePanelsMessageElseTheScreensOwn) {
  struct Case {
    std::exception_ptr error;
    const char* expected;
  };
  const Case cases[] = {
      {std::make_exception_ptr(ApiError("شماره نامعتبر است.", 422)), "شماره نامعتبر است."},
      {std::make_exception_ptr(ApiError("", 500)), "ذخیره نشد."},
      {std::make_exception_ptr(std::runtime_error("type error")), "ذخیره نشد."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    shown.clear();
    spawn(model->save());
    ASSERT_TRUE(waitFor([&] { return !model->answers.empty(); }));
    model->answers.front().fail(c.error);
    // Keeps the queue at one entry, so front() in the next row is that row's request.
    model->answers.pop_front();
    ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
    EXPECT_EQ(shown, std::vector<std::string>{c.expected});
  }
  EXPECT_THROW(screenFailureText(std::make_exception_ptr(Cancelled()), "x"), Cancelled);
}

TEST_F(ScreenModelTest, OlderAnswerArrivingLastIsDropped) {
  spawn(model->load());  // e.g. a silent reload
  spawn(model->load());  // started later, e.g. after a payment
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 2; }));
  model->answers[1].resolve(2);
  ASSERT_TRUE(waitFor([&] { return model->value == 2; }));
  model->answers[0].resolve(1);
  testsupport::runQueued();
  EXPECT_EQ(model->value, 2);

  // An action's failure older than an applied answer is not shown either.
  spawn(model->save());
  // The first two entries were not removed, so the save waits on answers[2] and the load on
  // answers[3].
  spawn(model->load());
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 4; }));
  model->answers[3].resolve(4);
  ASSERT_TRUE(waitFor([&] { return model->value == 4; }));
  model->answers[2].fail(std::make_exception_ptr(ApiError("دیر رسید.", 500)));
  ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
  EXPECT_EQ(model->value, 4);
  EXPECT_TRUE(shown.empty());
}

TEST_F(ScreenModelTest, DisposeDuringAWaitTouchesNothing) {
  spawn(model->save());
  spawn(model->load());
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 2; }));
  const int before = notified;
  model->dispose();
  model->answers[0].fail(std::make_exception_ptr(ApiError("خطا", 500)));
  model->answers[1].resolve(9);
  testsupport::runQueued();
  EXPECT_EQ(notified, before);
  // Busy stays set: after dispose, the action's end no longer changes the model.
  EXPECT_TRUE(model->busy());
  EXPECT_EQ(model->value, 0);
  EXPECT_TRUE(shown.empty());

  spawn(model->save());  // a disposed screen starts nothing
  testsupport::runQueued();
  EXPECT_EQ(model->requests, 2);
}

TEST_F(ScreenModelTest, DestroyedDuringAWaitEndsQuietly) {
  spawn(model->save());
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 1; }));
  Completion<int> answer = model->answers.front();
  subscription.reset();
  model.reset();
  answer.resolve(1);
  testsupport::runQueued();
  EXPECT_TRUE(shown.empty());
}

TEST_F(ScreenModelTest, PageLoadShowsTheLoaderTheErrorOrTheNewestAnswer) {
  std::vector<bool> answered;
  auto start = [&](bool silent) {
    // State is passed as parameters, not captured: the closure is gone when this statement ends,
    // while the coroutine still runs. Parameters live in its frame.
    spawn([](CounterModel& m, bool s, std::vector<bool>& out) -> Task<void> {
      out.push_back(co_await m.loadPage(s));
    }(*model, silent, answered));
  };
  // A visible load that fails shows the panel's message in place of the loader.
  start(false);
  EXPECT_TRUE(model->page.loading);
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 1; }));
  model->answers[0].fail(std::make_exception_ptr(ApiError("سرور در دسترس نیست.", 503)));
  ASSERT_TRUE(waitFor([&] { return answered.size() == 1; }));
  EXPECT_FALSE(model->page.loading);
  EXPECT_EQ(model->page.error, std::optional<std::string>("سرور در دسترس نیست."));

  // A silent load's failure keeps the error that shows and its own is dropped;
  // a visible retry clears it before the wait.
  start(true);
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 2; }));
  EXPECT_TRUE(model->page.error.has_value());
  model->answers[1].fail(std::make_exception_ptr(std::runtime_error("x")));
  ASSERT_TRUE(waitFor([&] { return answered.size() == 2; }));
  EXPECT_EQ(model->page.error, std::optional<std::string>("سرور در دسترس نیست."));
  start(false);
  EXPECT_TRUE(model->page.loading);
  EXPECT_FALSE(model->page.error.has_value());

  // Two loads: the older answer arrives last and is not taken, yet it answered.
  start(true);
  // answers[2] belongs to the visible load and answers[3] to the silent one started after it. The
  // silent load's 2 is taken; the older 1 is then dropped, and the loader must be off all the
  // same.
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 4; }));
  model->answers[3].resolve(2);
  ASSERT_TRUE(waitFor([&] { return answered.size() == 3; }));
  model->answers[2].resolve(1);
  ASSERT_TRUE(waitFor([&] { return answered.size() == 4; }));
  EXPECT_EQ(model->taken, std::vector<int>{2});
  EXPECT_EQ(answered, (std::vector<bool>{false, false, true, true}));
  EXPECT_FALSE(model->page.loading);
  EXPECT_FALSE(model->page.error.has_value());

  // Gone during the wait: nothing is taken or notified.
  start(false);
  ASSERT_TRUE(waitFor([&] { return model->answers.size() == 5; }));
  const int before = notified;
  model->dispose();
  model->answers[4].resolve(5);
  ASSERT_TRUE(waitFor([&] { return answered.size() == 5; }));
  EXPECT_EQ(model->taken, std::vector<int>{2});
  EXPECT_EQ(notified, before);
}

TEST(ScopedListener, ListensUntilDestroyedAndMayOutliveItsNotifier) {
  auto notifier = std::make_unique<ValueNotifier<int>>(0);
  int calls = 0;
  {
    ScopedListener subscription = notifier->listen([&] { ++calls; });
    notifier->setValue(1);
    // Moving hands the registration on without doubling it: the values 1 and 2 give two calls, and
    // 3, set after the scope, gives none.
    ScopedListener moved = std::move(subscription);
    notifier->setValue(2);
  }
  notifier->setValue(3);
  EXPECT_EQ(calls, 2);

  ScopedListener late = notifier->listen([&] { ++calls; });
  notifier.reset();
  late.reset();  // the notifier is gone: nothing to remove
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace talvero

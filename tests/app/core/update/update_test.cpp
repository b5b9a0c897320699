/*
 * Takes the update feature from the panel's version answer to the dialog that offers the download.
 * The first tests pin the plain version and address helpers, the next ones what UpdateRepository
 * makes of good, odd and failed answers, and the last ones how UpdateCheck and
 * UpdateDialogPresenter act together. UpdateCheck keeps the known version and the shown mark, so
 * both outlive a single presenter. FakeShell holds back frames and dialog answers until the test
 * releases them. The expected values assume that the running version is 1.2.4.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "app/core/update/update_check.h"
#include "app/core/update/update_repository.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero {
namespace {

using testsupport::Answer;
using testsupport::waitFor;

// The version the program compares with is a version an answer may carry,
// and it is never newer than itself.
TEST(UpdateVersion, TheBuiltInVersionIsWellFormedAndNotNewerThanItself) {
  EXPECT_TRUE(isWellFormedVersion(kAppVersion)) << kAppVersion;
  EXPECT_FALSE(isNewerVersion(kAppVersion));
  // The same rule has to hold for a whole answer: one that names the running version yields no
  // version at all.
  EXPECT_EQ(newerVersionOf(Json{{"latest", kAppVersion}}), std::nullopt);
}

// Positions compare as numbers: 1.2.10 beats 1.2.4 because 10 > 4, although it sorts lower as
// text. This comparison is looser than isWellFormedVersion, which refuses the spaces, the "+7"
// suffix and the lone "2" accepted here.
TEST(UpdateVersion, IsNewerComparesThreeNumericPositions) {
  struct Case {
    const char* v;
    bool newer;
  };
  // "1.02.5" counts as 1.2.5, so a leading zero does no harm, while a position that is no number,
  // as in "1.x.9", never makes a version newer.
  const Case cases[] = {
      {"1.2.10", true},  {"1.3", true},      {"2", true},         {"1.2.5+7", true},  // the suffix is cut
      {"1.2.4", false},  {"1.2.3", false},   {"1.2.4+9", false},  {"1.2.4.9", false},  // a fourth part is ignored
      {" 1 . 3 ", true}, {"1.x.9", false},   {"", false},         {"0.9.99", false},
      {"1.02.5", true},  {"۱.۳", false},  // Persian digits do not read as numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(isNewerVersion(c.v), c.newer);
  }
}

// A well-formed version has two or three groups of at most four digits: "9999.0.1" passes,
// "12345.1" does not. The whole string must match, so even a trailing newline is refused.
TEST(UpdateVersion, PatternTakesOnlyAsciiDigitGroups) {
  for (const char* good : {"1.3", "1.2.10", "9999.0.1", "0.0"}) EXPECT_TRUE(isWellFormedVersion(good)) << good;
  for (const char* bad : {"2", "1.2.4.1", "1.2.5+7", "v1.3", "12345.1", "1..3", "1.3.", ".1.3", "1.3\n", " 1.3",
                          "۱.۳", "١.٣", "1.-3", ""}) {
    EXPECT_FALSE(isWellFormedVersion(bad)) << bad;
  }
}

// Scheme, host and port are kept exactly, including an explicit :443 and the brackets of an IPv6
// host; path, query and fragment give way to /app. A base that cannot be parsed gives nullopt.
TEST(UpdateVersion, DownloadPageIsOnTheApiOrigin) {
  struct Case {
    const char* base;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"https://panel.talvero.localhost:8443/api/app", "https://panel.talvero.localhost:8443/app"},
      {"https://panel.example.com/api/app", "https://panel.example.com/app"},
      {"https://panel.example.com:443/api/app?x=1#y", "https://panel.example.com:443/app"},
      {"https://[::1]:9000/api/app", "https://[::1]:9000/app"},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(updateDownloadUrl(c.base), c.url);
  }
}

class UpdateRepositoryTest : public apitest::PanelFixture {};

// A version must be both well formed and newer to come through. "1.2.5+7" and 2 would win the
// comparison but fail the pattern, and "1.2.4" passes the pattern but is not newer.
TEST_F(UpdateRepositoryTest, LatestVersionAnswersTable) {
  struct Case {
    const char* body;
    std::optional<std::string> latest;
  };
  const Case cases[] = {
      {R"({"latest": "1.2.10"})", "1.2.10"},
      {R"({"latest": 1.3})", "1.3"},  // a JSON number keeps its shortest text
      {R"({"latest": "1.3"})", "1.3"},
      {R"({"latest": 2})", std::nullopt},
      {R"({"latest": "1.2.4.1"})", std::nullopt},
      {R"({"latest": "1.2.5+7"})", std::nullopt},
      {R"({"latest": "v1.3"})", std::nullopt},
      {R"({"latest": "1.2.4"})", std::nullopt},
      {R"({"latest": "1.2.3"})", std::nullopt},
      {R"({"latest": "۱.۳.۰"})", std::nullopt},
      {R"({"latest": "1.3\n"})", std::nullopt},
      {R"({"latest": null})", std::nullopt},
      {R"({"version": "1.3"})", std::nullopt},
      {R"(["1.3"])", std::nullopt},
  };
  ApiClient client(config());
  UpdateRepository repository(client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The route is registered again for each row, so every fetch has to be answered with that
    // row's body.
    panel_.onApi("GET", "/version", Answer::raw(200, c.body, "application/json"));
    EXPECT_EQ(runUntilComplete(repository.fetchLatestVersion()), c.latest);
  }
  auto requests = panel_.requestsTo("/api/app/version");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].rawQuery, "platform=linux");
}

// A server error, a refused session, a lost connection and a page that is not JSON all end in
// nullopt, the same value as "nothing newer". Callers therefore need no error path of their own.
TEST_F(UpdateRepositoryTest, FailuresCountAsNoUpdate) {
  ApiClient client(config());
  UpdateRepository repository(client);
  for (const Answer& answer : {Answer::json(500, {{"error", "خطا"}}), Answer::json(401, {{"error", "x"}}),
                               Answer::dropConnection(), Answer::raw(200, "<html>", "text/html")}) {
    panel_.onApi("GET", "/version", answer);
    EXPECT_EQ(runUntilComplete(repository.fetchLatestVersion()), std::nullopt);
  }
}

TEST_F(UpdateRepositoryTest, TheDemoPanelOffersANewerVersion) {
  testsupport::DemoPanel demo;
  demo.install(panel_);
  ApiClient client(config());
  // The temporary repository lives until the end of the full expression, so it outlasts the
  // coroutine that runUntilComplete drives.
  EXPECT_EQ(runUntilComplete(UpdateRepository(client).fetchLatestVersion()), "1.3.0");
}

// A shell as the presenter sees it; the test moves it between states.
struct FakeShell {
  bool mounted = true;
  bool browserInFront = false;
  bool routeCurrent = true;
  // Callbacks wait here until endFrame(), which lets a test change the shell's state between
  // scheduling and showing.
  std::deque<std::function<void()>> frames;
  std::vector<UpdateDialogTexts> dialogs;
  // One entry per dialog, at the same index as in dialogs; resolving it plays the user's choice.
  std::vector<Completion<bool>> answers;
  std::vector<std::string> opened;
  bool openFails = false;

  // The callbacks capture this, so the FakeShell must stay in place and outlive every presenter
  // built from its host.
  UpdateDialogPresenter::Host host() {
    UpdateDialogPresenter::Host h;
    h.mounted = [this] { return mounted; };
    h.browserInFront = [this] { return browserInFront; };
    h.shellRouteCurrent = [this] { return routeCurrent; };
    h.afterFrame = [this](std::function<void()> fn) { frames.push_back(std::move(fn)); };
    h.confirm = [this](const UpdateDialogTexts& texts) -> Task<bool> {
      // The texts are copied before the coroutine suspends, and nothing captured is used after the
      // wait, because a test may destroy the presenter while the dialog is still open.
      dialogs.push_back(texts);
      Completion<bool> answer;
      answers.push_back(answer);
      co_return co_await answer;
    };
    h.openLink = [this](std::string url) -> Task<void> {
      // The address is noted before the failure is thrown, so a test can see the attempt even when
      // opening fails.
      opened.push_back(url);
      if (openFails) throw std::runtime_error("could not open");
      co_return;
    };
    h.downloadUrl = [] { return std::optional<std::string>("https://panel.example.com/app"); };
    return h;
  }
  void endFrame() {
    // The queue is taken out first, so a callback that asks for another frame does not change the
    // list being walked.
    auto pending = std::move(frames);
    for (auto& fn : pending) fn();
  }
};

class UpdateCheckTest : public apitest::PanelFixture {
 protected:
  UpdateCheckTest()
      : client_(config()), check_([this]() -> Task<std::optional<std::string>> {
          // Awaiting within the same expression keeps the temporary repository alive until the
          // answer is in.
          co_return co_await UpdateRepository(client_).fetchLatestVersion();
        }) {}

  // Declared before check_, whose fetch callback uses it, and so destroyed after it.
  ApiClient client_;
  UpdateCheck check_;
};

TEST_F(UpdateCheckTest, OneVersionRequestPerRunAcrossShellsAndOneDialog) {
  // The 200 ms delay keeps the first request in flight long enough for the second call to join it.
  panel_.onApi("GET", "/version", Answer::json(200, {{"latest", "1.3.0"}}).after(std::chrono::milliseconds(200)));
  FakeShell first;
  auto presenter = std::make_unique<UpdateDialogPresenter>(first.host(), check_);
  bool firstDone = false;
  spawnWithCallback(presenter->runUpdateCheck(), nullptr, [&](std::exception_ptr) { firstDone = true; });
  // A second call while the first is in flight joins it.
  auto joined = check_.checkForUpdateOnce();
  ASSERT_TRUE(waitFor([&] { return firstDone; }));
  EXPECT_TRUE(joined.settled());
  EXPECT_EQ(check_.knownLatest(), "1.3.0");
  // The check scheduled the dialog by itself, without a call to maybeShowUpdateDialog(), but
  // nothing opens until the frame ends.
  ASSERT_EQ(first.frames.size(), 1u);
  first.endFrame();
  ASSERT_EQ(first.dialogs.size(), 1u);
  EXPECT_EQ(first.dialogs[0].title, "نسخهٔ تازهٔ اپ آمده");
  EXPECT_EQ(first.dialogs[0].confirmLabel, "دانلود از سایت");
  EXPECT_EQ(first.dialogs[0].message,
            "نسخهٔ ۱.۳.۰ اپ تالورو منتشر شده است (نسخهٔ شما: ۱.۲.۴). برای امنیت و کارکردِ بهتر، نسخهٔ تازه را از سایت "
            "دانلود و نصب کنید.");
  first.answers[0].resolve(false);  // "انصراف"
  // Lets the coroutine waiting on the answer go on; without this step the check that nothing was
  // opened would prove nothing.
  testsupport::runQueued();
  EXPECT_TRUE(first.opened.empty());

  // Logout and a new login: a new shell, the same run.
  presenter.reset();
  FakeShell second;
  // The new presenter shares check_, which already knows 1.3.0 and that the dialog was shown, so
  // it stays quiet.
  UpdateDialogPresenter again(second.host(), check_);
  runUntilComplete(again.runUpdateCheck());
  again.maybeShowUpdateDialog();
  second.endFrame();
  EXPECT_TRUE(second.dialogs.empty());
  // Three asks, from the first presenter, the direct call and the second presenter, cost one
  // request.
  EXPECT_EQ(panel_.requestsTo("/api/app/version").size(), 1u);
}

TEST_F(UpdateCheckTest, DialogWaitsForAQuietMomentAndRechecksAfterTheFrame) {
  panel_.onApi("GET", "/version", Answer::json(200, {{"latest", "1.2.10"}}));
  FakeShell shell;
  shell.browserInFront = true;  // the answer arrives while a service is open
  UpdateDialogPresenter presenter(shell.host(), check_);
  runUntilComplete(presenter.runUpdateCheck());
  // The newer version is known by now, but an open browser keeps the dialog from even being
  // scheduled.
  EXPECT_TRUE(shell.frames.empty());

  shell.browserInFront = false;
  shell.routeCurrent = false;  // a page is pushed above the shell
  presenter.maybeShowUpdateDialog();
  EXPECT_TRUE(shell.frames.empty());

  shell.routeCurrent = true;
  presenter.maybeShowUpdateDialog();
  presenter.maybeShowUpdateDialog();  // already scheduled
  ASSERT_EQ(shell.frames.size(), 1u);
  EXPECT_TRUE(presenter.updateDialogScheduled());
  shell.browserInFront = true;  // the browser came back within the frame
  shell.endFrame();
  // The scheduled mark is cleared even though the recheck refused the dialog; otherwise no later
  // call could schedule it again.
  EXPECT_FALSE(presenter.updateDialogScheduled());
  EXPECT_TRUE(shell.dialogs.empty());

  shell.browserInFront = false;
  presenter.maybeShowUpdateDialog();
  shell.endFrame();
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_NE(shell.dialogs[0].message.find("۱.۲.۱۰"), std::string::npos);
  shell.openFails = true;  // a failed launch is ignored
  shell.answers[0].resolve(true);
  // The link opens in a coroutine resumed by the answer, so the loop has to run before the address
  // appears.
  ASSERT_TRUE(waitFor([&] { return !shell.opened.empty(); }));
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://panel.example.com/app"});
  presenter.maybeShowUpdateDialog();
  EXPECT_TRUE(shell.frames.empty());  // shown: final for the run
}

TEST_F(UpdateCheckTest, NoNewerVersionNeverSchedulesAndAGoneShellOpensNothing) {
  panel_.onApi("GET", "/version", Answer::json(200, {{"latest", "1.2.4"}}));
  {
    FakeShell shell;
    UpdateDialogPresenter presenter(shell.host(), check_);
    runUntilComplete(presenter.runUpdateCheck());
    presenter.maybeShowUpdateDialog();
    EXPECT_TRUE(shell.frames.empty());
    EXPECT_FALSE(check_.knownLatest());
  }

  // A check of its own with a ready answer, because check_ has already made its one request for
  // the run.
  UpdateCheck newer([]() -> Task<std::optional<std::string>> { co_return "1.3"; });
  FakeShell shell;
  auto presenter = std::make_unique<UpdateDialogPresenter>(shell.host(), newer);
  runUntilComplete(presenter->runUpdateCheck());
  shell.endFrame();
  ASSERT_EQ(shell.answers.size(), 1u);
  // The confirm coroutine is still suspended here, so the "yes" that follows reaches a presenter
  // that no longer exists and must not open the link.
  presenter.reset();  // the shell went away while the dialog was open
  shell.answers[0].resolve(true);
  testsupport::runQueued();
  EXPECT_TRUE(shell.opened.empty());
  // The mark was set when the dialog appeared and does not depend on what became of the answer.
  EXPECT_TRUE(newer.shownThisRun());
}

}  // namespace
}  // namespace talvero

// Downloads against the fake panel, serving files on *.talvero.localhost,
// saved into a temporary download folder.
#include "app/services/downloads/download_controller.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/format/persian_format.h"
#include "app/services/downloads/download_save.h"
#include "app/services/downloads/downloads_texts.h"
#include "engine/plugins.h"
#include "tests/support/connect_proxy/connect_proxy.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

using namespace talvero;
using talvero::testsupport::Answer;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

namespace {

// A missing directory gives an empty set, so an empty result does not tell whether the directory
// was ever created. The names belong to the GDir and are copied into the set before it is closed.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(d)) names.insert(name);
    g_dir_close(d);
  }
  return names;
}

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

Answer fileAnswer(std::string body, std::string type, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Answer answer = Answer::raw(200, std::move(body), std::move(type));
  answer.headers = std::move(headers);
  return answer;
}

// Each test gets its own panel, client and temporary root. The hooks record what the controller
// asks of the window, and the tests compare these records with the files on disk and the requests
// the panel saw.
struct Downloads : ::testing::Test {
  FakePanel panel;
  // Built from the panel's address and certificate, so the panel has to be declared before it.
  ApiClient client{ApiConfig{panel.apiBase(), panel.ca().caPem}};
  std::string root;    // holds only the download directory
  std::string folder;  // root + "/Downloads/Talvero"
  std::vector<DownloadSnack> snacks;
  std::vector<std::string> external;
  std::vector<bool> loading;
  // Copied into a controller when it is created, as is blobScript; a test must change them before
  // it calls controller() or download().
  DownloadLimits limits;
  std::function<Task<nlohmann::json>(std::string, std::size_t)> blobScript;

  void SetUp() override {
    char* dir = g_dir_make_tmp("downloads-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root = dir;
    g_free(dir);
    // The folder is only named here, not created; saving has to create it along with its parent.
    folder = root + "/Downloads/" + kDownloadSubfolder;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The panel listens on a port of its own, so the port is part of each address whatever the host
  // name.
  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(panel.port()) + path;
  }

  // The tab's controller; `adjust` changes its hooks.
  DownloadController controller(const std::function<void(DownloadController::Hooks&)>& adjust = {}) {
    DownloadController::Options options;
    options.hosts = ServiceHosts::fromCookieDomain(".talvero.localhost");
    options.subscriptionId = "sub-1";
    // The name of the cookie that carries the subscription id; together with the token below the
    // panel receives "zr_user=tok; zr_ws_a=sub-1".
    options.choiceCookie = "zr_ws_a";
    options.client = &client;
    options.limits = limits;
    DownloadController::Hooks hooks;
    hooks.setTabLoading = [this](bool on) { loading.push_back(on); };
    hooks.mounted = [] { return true; };
    hooks.showSnack = [this](const DownloadSnack& snack) { snacks.push_back(snack); };
    hooks.openExternal = [this](const std::string& address) { external.push_back(address); };
    hooks.readAccessToken = []() -> Task<std::optional<std::string>> { co_return std::string("tok"); };
    hooks.folder = [this] { return folder; };
    // A fixed time makes the fallback name predictable: talvero-1700000000000.
    hooks.nowMs = [] { return std::int64_t{1700000000000}; };
    hooks.runBlobScript = blobScript;
    // Runs last, so a test's own hook replaces the default one.
    if (adjust) adjust(hooks);
    return DownloadController(options, hooks);
  }

  // Each call makes a new controller, so no running job carries over from one call to the next. It
  // lives until the job is complete, because the call waits for it.
  DownloadResult download(DownloadRequest request) {
    DownloadController c = controller();
    return runUntilComplete(c.handleDownloadRequest(std::move(request)));
  }

  // Nothing but the download directory in root, nothing but files in folder.
  void expectNothingOutside() {
    EXPECT_EQ(entries(root), std::set<std::string>{"Downloads"});
    EXPECT_EQ(entries(root + "/Downloads"), std::set<std::string>{kDownloadSubfolder});
  }
};

// The order of the rows matters: the last one suggests the name that the first one has already
// saved, so it gets " (1)" and the first file keeps its content.
TEST_F(Downloads, NamesAndSavesTable) {
  struct Case {
    const char* path;
    Answer answer;
    std::optional<std::string> suggested;
    std::string savedName;
    bool openable;
  };
  const std::string persian = "گزارش.pdf";
  const std::vector<Case> cases = {
      {"/f/1", fileAnswer("p1", "application/pdf",
                          {{"Content-Disposition", "attachment; filename*=UTF-8''%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4.pdf"}}),
       std::nullopt, persian, true},
      {"/f/2", fileAnswer("#!/bin/sh", "application/x-sh",
                          {{"Content-Disposition", "attachment; filename=\"../../evil.sh\""}}),
       std::nullopt, "_.._evil.sh", false},
      {"/f/export", fileAnswer("{}", "application/json; charset=utf-8"), std::nullopt, "export.json", true},
      {"/f/raw", fileAnswer("?", "application/octet-stream"), std::nullopt, "raw", false},
      {"/f/3", fileAnswer("p2", "application/pdf"), std::string("گزارش.pdf"), "گزارش (1).pdf", true},
  };
  for (const auto& c : cases) {
    panel.on("GET", c.path, c.answer);
    DownloadRequest request{url("files.talvero.localhost", c.path), c.suggested};
    const DownloadResult result = download(request);
    ASSERT_EQ(result.outcome, DownloadOutcome::saved) << c.path;
    EXPECT_EQ(result.saved->path, folder + "/" + c.savedName) << c.path;
    // A file that may not be opened still has a path, but its openPath is empty, and the snack
    // then carries an empty open path as well.
    EXPECT_EQ(result.saved->openPath, c.openable ? result.saved->path : "") << c.path;
    EXPECT_EQ(readFile(result.saved->path), c.answer.body) << c.path;
    EXPECT_EQ(snacks.back(), (DownloadSnack{downloads_text::kSavedPrefix + displayedPath(result.saved->path),
                                            std::chrono::seconds(6), result.saved->openPath}));
  }
  EXPECT_EQ(readFile(folder + "/" + persian), "p1");  // the existing name was kept
  expectNothingOutside();
}

TEST_F(Downloads, SendsTheTabCookiesOnEveryHop) {
  // The panel gives the file only for exactly these two cookies in this order; with a 403 nothing
  // would be saved.
  panel.on("GET", "/private", [](const RecordedRequest& r) {
    return r.header("cookie") == "zr_user=tok; zr_ws_a=sub-1" ? Answer::raw(200, "secret")
                                                              : Answer::raw(403, "no");
  });
  // The target is a relative path, which has to be resolved against the address of the hop before
  // it.
  panel.on("GET", "/hop", Answer::redirect(302, "/private"));
  const DownloadResult result = download({url("files.talvero.localhost", "/hop")});
  ASSERT_EQ(result.outcome, DownloadOutcome::saved);
  EXPECT_EQ(readFile(result.saved->path), "secret");
  EXPECT_EQ(panel.requestsTo("/private").size(), 1u);
  // At least the notice at the start and the one about the saved file.
  ASSERT_GE(snacks.size(), 2u);
  EXPECT_EQ(snacks.front(), (DownloadSnack{downloads_text::kDownloading, std::chrono::seconds(30), ""}));
  // The loading state is only switched off, and only once, over the whole job.
  EXPECT_EQ(loading, std::vector<bool>{false});
}

TEST_F(Downloads, RedirectsAndAnswersThatFail) {
  // A chain /r/n -> /r/n-1 ... -> /r/0, which answers with the file.
  for (int i = 1; i <= 6; ++i) {
    panel.on("GET", "/r/" + std::to_string(i),
             Answer::redirect(302, url("cdn.talvero.localhost", "/r/" + std::to_string(i - 1))));
  }
  panel.on("GET", "/r/0", Answer::raw(200, "end"));
  // The three targets break one rule each: a host outside the service, the service's domain
  // without a subdomain, and plain http.
  panel.on("GET", "/away", Answer::redirect(301, url("evil.localhost", "/x")));
  panel.on("GET", "/bare", Answer::redirect(301, url("talvero.localhost", "/x")));
  panel.on("GET", "/plain", Answer::redirect(307, "http://files.talvero.localhost/x"));
  panel.on("GET", "/partial", Answer::raw(206, "par"));
  panel.on("GET", "/missing", Answer::raw(404, "no"));
  // Two Location headers leave the target open, so the download fails even though both paths exist
  // on the panel.
  Answer twoLocations = Answer::redirect(302, "/r/0");
  twoLocations.headers.emplace_back("Location", "/r/1");
  panel.on("GET", "/two", twoLocations);
  panel.on("GET", "/none", Answer::raw(302, ""));

  // Starting at /r/5 takes five redirects to reach /r/0, which is the limit; starting at /r/6
  // takes six and fails.
  EXPECT_EQ(download({url("files.talvero.localhost", "/r/5")}).outcome, DownloadOutcome::saved);
  // The chain moves from the files host to the cdn host, and the Host header has to follow it.
  EXPECT_EQ(panel.requestsTo("/r/0").back().header("Host"), "cdn.talvero.localhost:" + std::to_string(panel.port()));
  struct Case {
    const char* path;
    DownloadOutcome outcome;
  };
  for (const Case& c : std::vector<Case>{{"/r/6", DownloadOutcome::failed},
                                         {"/away", DownloadOutcome::failed},
                                         {"/bare", DownloadOutcome::failed},
                                         {"/plain", DownloadOutcome::failed},
                                         {"/partial", DownloadOutcome::failed},
                                         {"/missing", DownloadOutcome::failed},
                                         {"/two", DownloadOutcome::failed},
                                         {"/none", DownloadOutcome::failed}}) {
    // Cleared for each case, so that the last snack cannot come from an earlier one.
    snacks.clear();
    EXPECT_EQ(download({url("files.talvero.localhost", c.path)}).outcome, c.outcome) << c.path;
    ASSERT_FALSE(snacks.empty());
    EXPECT_EQ(snacks.back().text, downloads_text::kFailed) << c.path;
  }
  // The three refused redirects name /x, and the panel never saw a request for it.
  EXPECT_EQ(panel.requestsTo("/x").size(), 0u);
  // Only the file of the /r/5 chain is there; the failed downloads left nothing behind.
  EXPECT_EQ(entries(folder).size(), 1u);
}

// The cap itself still passes and one byte more does not. A chunked answer declares no length, so
// its size shows only as the bytes come in.
TEST_F(Downloads, CapsOfHttpFiles) {
  limits.httpBytes = 1000;
  panel.on("GET", "/exact", Answer::raw(200, std::string(1000, 'a')));
  panel.on("GET", "/declared", Answer::raw(200, std::string(1001, 'a')));
  Answer streamed = Answer::raw(200, std::string(1001, 'a'));
  streamed.headers.emplace_back("Transfer-Encoding", "chunked");
  panel.on("GET", "/streamed", streamed);
  EXPECT_EQ(download({url("files.talvero.localhost", "/exact")}).outcome, DownloadOutcome::saved);
  EXPECT_EQ(download({url("files.talvero.localhost", "/declared")}).outcome, DownloadOutcome::tooBig);
  EXPECT_EQ(snacks.back().text, downloads_text::kTooBig);
  EXPECT_EQ(download({url("files.talvero.localhost", "/streamed")}).outcome, DownloadOutcome::tooBig);
  // The file of exactly 1000 bytes is the only one; the streamed one left no partial file.
  EXPECT_EQ(entries(folder).size(), 1u);
}

TEST_F(Downloads, SixtyMebibytesAndOneByteDeclared) {
  // 60 * 1024 * 1024 is 62914560, and this is one byte more. The limits are left at their defaults
  // here.
  panel.on("GET", "/big", Answer::raw(200, std::string(62914561, 'a')));
  EXPECT_EQ(download({url("files.talvero.localhost", "/big")}).outcome, DownloadOutcome::tooBig);
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(Downloads, ObjectUrlsUpToTwentyMebibytes) {
  std::vector<std::size_t> asked;
  blobScript = [&](std::string, std::size_t max) -> Task<nlohmann::json> {
    asked.push_back(max);
    // The first call returns exactly as many bytes as allowed, 20971520, and the second one byte
    // more, so the controller has to check the size itself.
    const std::size_t size = asked.size() == 1 ? max : max + 1;
    // The temporary string lives until the end of this statement, long enough for the encoder to
    // read it. The encoder returns memory that has to be freed, which is done once the JSON holds
    // its copy.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(std::string(size, 'z').data()), size);
    nlohmann::json answer = {{"type", ""}, {"data", std::string("data:;base64,") + encoded}};
    g_free(encoded);
    co_return answer;
  };
  const DownloadResult exact = download({"blob:https://chat.talvero.localhost/1", "ignored.bin", "image/png"});
  ASSERT_EQ(exact.outcome, DownloadOutcome::saved);
  // The suggested name is not used for a blob address. The answer's type is empty, so the
  // extension comes from the type in the request.
  EXPECT_EQ(exact.saved->path, folder + "/talvero-1700000000000.png");
  EXPECT_EQ(readFile(exact.saved->path).size(), 20971520u);
  EXPECT_EQ(download({"blob:https://chat.talvero.localhost/2"}).outcome, DownloadOutcome::tooBig);
  EXPECT_EQ(asked, (std::vector<std::size_t>{20971520, 20971520}));

  // There is no co_return in the body, so this is an ordinary function that throws as soon as it
  // is called, not a task that fails when awaited. The controller has to catch it at the call.
  blobScript = [](std::string, std::size_t) -> Task<nlohmann::json> { throw DownloadNotSupported(); };
  EXPECT_EQ(download({"blob:https://chat.talvero.localhost/3"}).outcome, DownloadOutcome::notSupported);
  EXPECT_EQ(snacks.back().text, downloads_text::kUnsupported);
}

// A data address has no file name, and the suggested one is ignored, so the name is made from the
// time and the extension of text/csv.
TEST_F(Downloads, DataAddresses) {
  const DownloadResult result = download({"data:text/csv;base64,YSxiCjEsMgo=", "ignored.txt"});
  ASSERT_EQ(result.outcome, DownloadOutcome::saved);
  EXPECT_EQ(result.saved->path, folder + "/talvero-1700000000000.csv");
  EXPECT_EQ(readFile(result.saved->path), "a,b\n1,2\n");
  EXPECT_EQ(download({"data:image/png;base64,***"}).outcome, DownloadOutcome::failed);
}

// The service's own domain and its www host go to the external browser like any other https site.
// Plain http, even on a service host, and other schemes are refused.
TEST_F(Downloads, WhereTheLinkPoints) {
  struct Case {
    std::string address;
    DownloadOutcome outcome;
  };
  const std::vector<Case> cases = {
      {url("talvero.localhost", "/f"), DownloadOutcome::openedExternally},
      {url("www.talvero.localhost", "/f"), DownloadOutcome::openedExternally},
      {"https://example.org/f.pdf", DownloadOutcome::openedExternally},
      {"http://panel.talvero.localhost/f.pdf", DownloadOutcome::refused},
      {"mailto:a@b.c", DownloadOutcome::refused},
  };
  for (const auto& c : cases) {
    snacks.clear();
    EXPECT_EQ(download({c.address}).outcome, c.outcome) << c.address;
    if (c.outcome == DownloadOutcome::refused) {
      // The whole list is compared, so a refusal shows this one snack and no notice of a starting
      // download before it.
      EXPECT_EQ(snacks, std::vector<DownloadSnack>{DownloadSnack{downloads_text::kNotDownloadable}}) << c.address;
    }
  }
  EXPECT_EQ(external.size(), 3u);
  // Neither the external nor the refused addresses lead to a request from the app itself.
  EXPECT_EQ(panel.requestCount(), 0u);
}

// Links already lie under the first two names the save would try. Both names have to count as
// taken, so the file becomes "report (2).txt".
TEST_F(Downloads, PlantedLinkIsNeverFollowed) {
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
  const std::string outside = root + "/Downloads/victim.txt";
  ASSERT_TRUE(g_file_set_contents(outside.c_str(), "keep", -1, nullptr));
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/report.txt").c_str()), 0);
  // This link points to nothing. A check that follows links would take the name as free, and
  // writing through it would create the file outside the folder.
  ASSERT_EQ(symlink((root + "/nowhere.txt").c_str(), (folder + "/report (1).txt").c_str()), 0);
  panel.on("GET", "/report.txt", Answer::raw(200, "new"));
  const DownloadResult result = download({url("files.talvero.localhost", "/report.txt")});
  ASSERT_EQ(result.outcome, DownloadOutcome::saved);
  EXPECT_EQ(result.saved->path, folder + "/report (2).txt");
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_FALSE(g_file_test((root + "/nowhere.txt").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(Downloads, TwoTabsSavingOneNameAtOnce) {
  // The delay keeps the first job running while the second request to the same tab is made.
  panel.on("GET", "/same.txt", Answer::raw(200, "one").after(std::chrono::milliseconds(200)));
  DownloadController first = controller();
  DownloadController second = controller();
  std::vector<DownloadResult> results;
  // The lambda captures by reference and its coroutines use those captures after each wait, so run
  // has to stay alive until both results are in.
  auto run = [&](DownloadController& c, std::string address) -> Task<void> {
    results.push_back(co_await c.handleDownloadRequest({std::move(address)}));
  };
  spawn(run(first, url("a.talvero.localhost", "/same.txt")));
  spawn(run(second, url("b.talvero.localhost", "/same.txt")));
  // The same tab refuses a second download while one runs.
  EXPECT_TRUE(first.downloading());
  // The refusal comes back at once as a result of its own, without disturbing the running job.
  const DownloadResult busy = runUntilComplete(first.handleDownloadRequest({url("a.talvero.localhost", "/x")}));
  EXPECT_EQ(busy.outcome, DownloadOutcome::busy);
  EXPECT_EQ(snacks.back().text, downloads_text::kBusy);
  while (results.size() < 2) g_main_context_iteration(nullptr, TRUE);
  // Each tab has its own controller, so only the save itself can keep the two files apart.
  EXPECT_EQ(entries(folder), (std::set<std::string>{"same.txt", "same (1).txt"}));
  EXPECT_FALSE(first.downloading());
  EXPECT_EQ(panel.requestsTo("/x").size(), 0u);
}

// The limits run on a virtual clock; the panel's late answer in real time.
struct LimitedDownloads : Downloads {
  testsupport::VirtualClock clock;
  // Left empty at first, since a controller copies the limits and the test has to set them before.
  std::optional<DownloadController> tab;
  std::optional<DownloadResult> result;

  // Starts a download of /slow.txt, answered `answerAfter` late, and waits
  // for the panel to see its request.
  void startSlowDownload(std::chrono::milliseconds answerAfter) {
    panel.on("GET", "/slow.txt", Answer::raw(200, "late").after(answerAfter));
    tab.emplace(controller());
    // The lambda has no captures and gets what it needs as parameters. The lambda object is gone
    // after this statement, while the parameters are kept in the coroutine until it ends.
    spawn([](DownloadController& c, std::string address, std::optional<DownloadResult>& result) -> Task<void> {
      result = co_await c.handleDownloadRequest({address});
    }(*tab, url("files.talvero.localhost", "/slow.txt"), result));
    // The clock must not be moved before the request is out, or the limit could end the job before
    // it reached the panel.
    ASSERT_TRUE(testsupport::waitFor([&] { return panel.requestsTo("/slow.txt").size() == 1; }, std::chrono::seconds(10)));
  }

  // The download is still running a millisecond short of `limit` and has
  // failed once it is reached.
  void expectFailsAtLimit(std::chrono::milliseconds limit, const char* early) {
    // With a limit of 300 ms the clock goes to 299 and then to 300, so a limit that fires early
    // shows up as well as one that fires late.
    clock.advance(limit - std::chrono::milliseconds(1));
    // Lets work that is already due run first; otherwise a job that ended too early would not be
    // noticed by the check below.
    testsupport::runQueued();
    EXPECT_FALSE(result.has_value()) << early;
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(result->outcome, DownloadOutcome::failed);
  }
};

TEST_F(LimitedDownloads, TheJobLimitEndsTheJob) {
  limits.jobTimeout = std::chrono::milliseconds(300);
  // A fatal check inside a helper only leaves the helper. This wrapper makes the test stop too.
  ASSERT_NO_FATAL_FAILURE(startSlowDownload(std::chrono::milliseconds(900)));
  ASSERT_NO_FATAL_FAILURE(expectFailsAtLimit(limits.jobTimeout, "the job ended before its limit"));
  EXPECT_EQ(snacks.back().text, downloads_text::kFailed);
  // The tab is free again after a timeout and does not wait for the late answer.
  EXPECT_FALSE(tab->downloading());
  // Past the moment the answer comes due, still nothing is written.
  ASSERT_TRUE(testsupport::waitFor([&] { return panel.delayedAnswersDue() == 1; }, std::chrono::seconds(10)));
  // Runs whatever the late answer has queued before the folder is checked.
  testsupport::runQueued();
  EXPECT_TRUE(entries(folder).empty());
}

// Only the wait for the answer is shortened here; the limit of the whole job keeps its default.
TEST_F(LimitedDownloads, TheResponseLimit) {
  limits.responseTimeout = std::chrono::milliseconds(200);
  ASSERT_NO_FATAL_FAILURE(startSlowDownload(std::chrono::milliseconds(3000)));
  ASSERT_NO_FATAL_FAILURE(expectFailsAtLimit(limits.responseTimeout, "the answer's wait ended before its limit"));
  ASSERT_FALSE(snacks.empty());
  EXPECT_EQ(snacks.back().text, downloads_text::kFailed);
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(Downloads, ThroughTheLocalProxyWhileProxyModeIsOn) {
  testsupport::ConnectProxy proxy;
  panel.on("GET", "/f.txt", Answer::raw(200, "via proxy"));
  // Set on the client and not on a controller, so it applies to the next download, whose
  // controller is new.
  client.setProxyPort(proxy.port());
  EXPECT_EQ(download({url("files.talvero.localhost", "/f.txt")}).outcome, DownloadOutcome::saved);
  // The proxy is given the host name and port of the address.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"files.talvero.localhost:" + std::to_string(panel.port())});
  client.setProxyPort(std::nullopt);
  EXPECT_EQ(download({url("files.talvero.localhost", "/f.txt")}).outcome, DownloadOutcome::saved);
  // Still one tunnel, so the second download went past the proxy once the port was cleared.
  EXPECT_EQ(proxy.tunnels(), 1);
}

// An unmounted tab only loses its messages; the file is saved all the same.
TEST_F(Downloads, NoSnacksForAnUnmountedTab) {
  panel.on("GET", "/f.txt", Answer::raw(200, "x"));
  DownloadController c = controller([](DownloadController::Hooks& hooks) { hooks.mounted = [] { return false; }; });
  EXPECT_EQ(runUntilComplete(c.handleDownloadRequest({url("files.talvero.localhost", "/f.txt")})).outcome,
            DownloadOutcome::saved);
  EXPECT_TRUE(snacks.empty());
}

// Keeps each address it is given and reports the preset answer before launch returns, so nothing
// has to wait for a real program.
struct RecordingLauncher : engine::UrlLauncher {
  bool answer = true;
  std::vector<std::string> uris;
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    uris.push_back(uri);
    done(answer);
  }
};

TEST(OpenSavedDownload, OpensTheFileAddressOnlyWhenOpenable) {
  RecordingLauncher launcher;
  EXPECT_TRUE(runUntilComplete(openSavedDownload({"/tmp/دانلود/a b.pdf", "/tmp/دانلود/a b.pdf"}, &launcher)));
  // The empty first value marks a file that may not be opened. It gives false without reaching the
  // launcher, which is why run.sh is not in the list below.
  EXPECT_FALSE(runUntilComplete(openSavedDownload({"", "/tmp/run.sh"}, &launcher)));
  launcher.answer = false;
  EXPECT_FALSE(runUntilComplete(openSavedDownload({"/tmp/x.pdf", "/tmp/x.pdf"}, &launcher)));
  // The path goes out as a file address with its UTF-8 bytes and the space percent-encoded. The
  // last file is listed too, since a launch that fails has still been tried.
  EXPECT_EQ(launcher.uris, (std::vector<std::string>{
                               "file:///tmp/%D8%AF%D8%A7%D9%86%D9%84%D9%88%D8%AF/a%20b.pdf", "file:///tmp/x.pdf"}));
}

TEST_F(Downloads, NoTokenNoDownload) {
  panel.on("GET", "/f.txt", Answer::raw(200, "x"));
  DownloadController c = controller([](DownloadController::Hooks& hooks) {
    // The token is there but empty, which has to count as no session.
    hooks.readAccessToken = []() -> Task<std::optional<std::string>> { co_return std::string(); };
  });
  EXPECT_EQ(runUntilComplete(c.handleDownloadRequest({url("files.talvero.localhost", "/f.txt")})).outcome,
            DownloadOutcome::failed);
  EXPECT_EQ(snacks.back().text, downloads_text::kFailed);
  // The job fails before a request is sent, so the panel never sees one without a token.
  EXPECT_EQ(panel.requestCount(), 0u);
}

}  // namespace

// The latency probes of the proxy controller.
#include "app/services/proxy/controller/proxy_controller.h"

#include "app/core/async/gobject_ptr.h"
#include "engine/messenger.h"

#include <libsoup/soup.h>
#include <signal.h>

#include <algorithm>

namespace talvero {

namespace {

// A measured latency is real time; deadlines and ages are on the app clock.
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

template <class T>
using GPtr = GObjectPtr<T>;

// Whole milliseconds, rounded down: 41.9 ms gives 41.
int elapsedMs(SteadyClock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<milliseconds>(SteadyClock::now() - since).count());
}

// The second contestant in firstOf: when it ends first, outcome.index() is 1 and the probe has
// timed out.
Task<void> sleepFor(milliseconds ms) { co_await delay(ms); }

// Runs the tasks side by side; completes when all have ended and rethrows
// the first failure. Destroying the waiting frame destroys them where they wait.
struct Joined {
  std::size_t left = 0;
  std::exception_ptr error;
  Completion<void> done;
};

// Swallows the task's exception so that the count goes down however the task ends; otherwise one
// failure would leave allOf waiting forever. The last task to end resolves done.
detail::Branch runJoined(Task<void> task, std::shared_ptr<Joined> joined) {
  try {
    co_await std::move(task);
  } catch (...) {
    if (!joined->error) joined->error = std::current_exception();
  }
  if (--joined->left == 0) joined->done.resolve();
}

Task<void> allOf(std::vector<Task<void>> tasks) {
  // Without tasks nobody would ever resolve done.
  if (tasks.empty()) co_return;
  auto parent = co_await currentCancel();
  auto cancel = parent ? CancelState::childOf(parent) : std::make_shared<CancelState>();
  auto joined = std::make_shared<Joined>();
  // Set to the full number before any task runs. If it grew task by task, a first task that ends
  // without waiting would bring it to 0 and complete the join too early.
  joined->left = tasks.size();
  detail::BranchGuard guard;
  for (auto& task : tasks) guard.handles.push_back(runJoined(std::move(task), joined).handle);
  // Creating, wiring and starting are separate passes: each branch needs its cancel state before
  // its body first runs, and the guard must hold all handles by then.
  for (auto h : guard.handles) h.promise().cancel = cancel;
  for (auto h : guard.handles) h.resume();
  co_await joined->done;
  if (joined->error) std::rethrow_exception(joined->error);
}

// The frame of one round, owned by the controller.
detail::Branch ownedFrame(Task<void> task) { co_await std::move(task); }

// One GET of the ping URL, read to its end. False on any failure.
Task<bool> fetchOnce(SoupSession* session, std::string url) {
  // The HTTP status is not looked at: any response read to its end counts as an answer, an error
  // page included. What matters is that the panel was reached. soup_message_new gives null for a
  // URL it cannot parse.
  GPtr<SoupMessage> msg(soup_message_new("GET", url.c_str()));
  if (!msg) co_return false;
  soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "cache-control", "no-cache");
  SoupMessage* m = msg.get();
  GioResult sent = co_await gio([session, m](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_async(session, m, G_PRIORITY_DEFAULT, c, cb, data);
  });
  GPtr<GInputStream> stream(soup_session_send_finish(session, sent.get(), nullptr));
  if (!stream) co_return false;
  // A local proxy that could not reach the server answers the tunnel request
  // itself: that answer never came from the panel.
  if (g_str_has_prefix(url.c_str(), "https:") && !soup_message_get_tls_peer_certificate(m)) co_return false;
  GInputStream* in = stream.get();
  // Reads chunks of up to 64 KiB until an empty one marks the end. Draining the body lets the
  // session reuse the connection, so later samples do not pay for the set-up again.
  for (;;) {
    GioResult read = co_await gio([in](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_bytes_async(in, 64 * 1024, G_PRIORITY_DEFAULT, c, cb, data);
    });
    GBytes* chunk = g_input_stream_read_bytes_finish(in, read.get(), nullptr);
    if (!chunk) co_return false;
    const gsize size = g_bytes_get_size(chunk);
    g_bytes_unref(chunk);
    if (size == 0) co_return true;
  }
}

// The time of one TCP connect, or nullopt.
Task<std::optional<int>> connectOnce(GSocketClient* client, GSocketConnectable* address) {
  const auto start = SteadyClock::now();
  GioResult result = co_await gio([client, address](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    g_socket_client_connect_async(client, address, c, cb, data);
  });
  GSocketConnection* connection = g_socket_client_connect_finish(client, result.get(), nullptr);
  if (!connection) co_return std::nullopt;
  const int ms = elapsedMs(start);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
  co_return ms;
}

}  // namespace

// Decides whether a round measures through cores or by plain TCP, and whether connectProxy may
// start at all. A configured corePath takes precedence over the launcher's own lookup.
bool ProxyController::coreAvailable() const {
  return options_.launcher.corePath ? CoreLauncher::isExistingFile(*options_.launcher.corePath)
                                    : CoreLauncher::isCoreAvailable();
}

// All requests share one session and one budget. With samples 420, 130, 110 and 150 the first is
// dropped, the rest sort to 110, 130, 150, and the result is 130. If only the first request
// succeeds, its 420 is the result.
Task<std::optional<int>> ProxyController::pingPanel(std::optional<int> port) {
  GPtr<SoupSession> session(api().createHttpClient(port));
  const std::string url = api().config().baseUrl + "/ping";
  Clock& clock = appClock();
  const auto deadline = clock.now() + options_.probeTimings.pingBudget;
  std::vector<int> samples;
  for (int i = 0; i < kPingSamples; ++i) {
    // Each request may use just what is left of the budget: after 9,700 ms of 10,000 the next one
    // gets 300 ms.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock.now());
    if (left <= milliseconds::zero()) break;
    const auto start = SteadyClock::now();
    auto outcome = co_await firstOf(fetchOnce(session.get(), url), sleepFor(left));
    // A failed or timed-out request ends the sampling, but the samples taken before it still
    // count.
    if (outcome.index() != 0 || !std::get<0>(outcome)) break;
    samples.push_back(elapsedMs(start));
  }
  // Closes the session's idle connections, so none stays open to a core that is about to be
  // killed.
  soup_session_abort(session.get());
  co_return pingSampleResult(std::move(samples));
}

Task<std::optional<int>> ProxyController::tcpPing(std::string host, int port) {
  // The range check also protects the cast below: as a guint16, 65537 would wrap to port 1.
  if (host.empty() || port <= 0 || port > 65535) co_return std::nullopt;
  GPtr<GSocketClient> client(g_socket_client_new());
  // The host name is resolved during the connect, so the measured time includes the lookup.
  GPtr<GSocketConnectable> address(g_network_address_new(host.c_str(), static_cast<guint16>(port)));
  auto outcome = co_await firstOf(connectOnce(client.get(), address.get()), sleepFor(options_.probeTimings.tcpConnect));
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::get<0>(outcome);
}

// With the default limit a round that ended 59,999 ms ago is fresh and one at 60,000 ms is not. A
// full reset clears both values and so ends the freshness at once.
bool ProxyController::arePingsFresh() const {
  return probes_.lastPingAt && !probes_.pingResults.empty() &&
         appClock().now() - *probes_.lastPingAt < options_.probeTimings.freshFor;
}

Task<void> ProxyController::startPingRound(std::vector<ProxyServer> servers) {
  if (!pingRound_) {
    probes_.pingGenerationAtStart = cache_.pingGeneration;
    Completion<void> done;
    // Set before the round starts, because a round that ends without waiting clears pingRound_
    // again; for the same reason the wait below uses the local copy.
    pingRound_ = done;
    runPingRound(std::move(servers), done);
    co_await done;
    co_return;
  }
  Completion<void> running = *pingRound_;
  if (probes_.pingGenerationAtStart == cache_.pingGeneration) {
    co_await running;
    co_return;
  }
  // The running round is from before a full reset: a new one follows it.
  const LifetimeToken alive = lifetime_.token();
  co_await running;
  if (!alive) co_return;
  // The old round cleared pingRound_ before it released its waiters. If several callers waited,
  // the first to get here starts the new round and the others join it.
  co_await startPingRound(std::move(servers));
}

void ProxyController::runPingRound(std::vector<ProxyServer> servers, Completion<void> done) {
  // A finished frame stays until the next round starts, since a coroutine cannot destroy its own
  // frame while it is still running.
  std::erase_if(roundFrames_, [](std::coroutine_handle<> frame) {
    if (!frame.done()) return false;
    frame.destroy();
    return true;
  });
  std::coroutine_handle<> frame = ownedFrame(pingRound(std::move(servers), std::move(done))).handle;
  // Stored before the first resume, so the destructor can find the frame wherever it waits.
  roundFrames_.push_back(frame);
  frame.resume();
}

Task<void> ProxyController::pingRound(std::vector<ProxyServer> servers, Completion<void> done) {
  const int generation = cache_.pingGeneration;
  bool failed = false;
  try {
    co_await pingAllServers(std::move(servers));
  } catch (...) {
    logIgnored("a round", std::current_exception());
    failed = true;
  }
  // A round voided by a full reset leaves the new state alone.
  if (cache_.pingGeneration == generation) {
    // A worker's own message is more specific and is kept. A failed round gets its end time as
    // well.
    if (failed && !probes_.pingError) probes_.pingError = std::string(kPingIncompleteText);
    probes_.lastPingAt = appClock().now();
  }
  // Cleared before the notification, so listeners already see pingRunning() as false, and before
  // done, so a woken caller can start the next round.
  pingRound_.reset();
  notifyListeners();
  done.resolve();
}

Task<void> ProxyController::pingAllServers(std::vector<ProxyServer> servers) {
  const int generation = cache_.pingGeneration;
  probes_.pingResults.clear();
  probes_.pingError.reset();
  notifyListeners();

  std::vector<Task<void>> probes;
  // With a core there are two tasks, the direct probe and the worker pool. Without one there is a
  // task per server, all at once, and no direct time: ten servers give ten connects and no
  // kDirectKey entry.
  if (coreAvailable()) {
    probes_.pingedViaCore = true;
    probes.push_back(pingDirect(generation));
    probes.push_back(pingThroughCores(std::make_shared<std::deque<ProxyServer>>(servers.begin(), servers.end()),
                                      generation));
  } else {
    probes_.pingedViaCore = false;
    for (auto& server : servers) probes.push_back(tcpPingInto(std::move(server), generation));
  }
  co_await allOf(std::move(probes));
}

// Every probe result passes through here, which is what keeps a voided round from writing into the
// new state. A stored nullopt means no answer, while a missing key means not measured.
void ProxyController::setPingResult(int generation, const std::string& key, std::optional<int> ms) {
  if (cache_.pingGeneration != generation) return;
  probes_.pingResults[key] = ms;
  notifyListeners();
}

Task<void> ProxyController::pingDirect(int generation) {
  auto ms = co_await pingPanel();
  setPingResult(generation, kDirectKey, ms);
}

Task<void> ProxyController::tcpPingInto(ProxyServer server, int generation) {
  auto ms = co_await tcpPing(server.host, server.port);
  setPingResult(generation, server.id, ms);
}

Task<void> ProxyController::pingThroughCores(ServerQueue queue, int generation) {
  // One check of the core file guards every temporary core of the round.
  engine::BinaryMessenger& messenger = *options_.launcher.messenger;
  // If the check fails the workers still run, but pingViaTemporaryCore starts no core and reports
  // no answer.
  const bool intact = co_await CoreLauncher::askCoreIntact(messenger);
  if (cache_.pingGeneration != generation) co_return;
  std::vector<Task<void>> workers;
  // The workers draw from one queue: with seven servers three start at once, and whichever worker
  // ends first takes the fourth. With two servers the third worker ends immediately.
  for (int i = 0; i < kPingWorkers; ++i) workers.push_back(pingWorker(queue, generation, intact));
  co_await allOf(std::move(workers));
}

Task<void> ProxyController::pingWorker(ServerQueue queue, int generation, bool coresIntact) {
  // The server is taken off the queue before the first wait, so no two workers probe the same one.
  // A pingError set by one worker stops the others after their current server.
  while (!queue->empty() && cache_.pingGeneration == generation && !probes_.pingError) {
    ProxyServer server = std::move(queue->front());
    queue->pop_front();
    std::optional<int> ms;
    std::exception_ptr failure;
    try {
      ms = co_await pingServerViaCore(server, generation, coresIntact);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      setPingResult(generation, server.id, ms);
      continue;
    }
    if (cache_.pingGeneration != generation) break;
    std::string message;
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
      // A cancellation is not a probe failure and must not turn into an error text.
      throw;
    } catch (const ApiError& e) {
      // A 404 concerns this server alone: it is marked as without answer and the round goes on.
      // Other failures set pingError and end the round.
      if (e.status == 404) {
        setPingResult(generation, server.id, std::nullopt);
        continue;
      }
      message = e.message;
    } catch (...) {
      message = std::string(kSealedConfigFailedText);
    }
    if (!probes_.pingError) {
      probes_.pingError = std::move(message);
      notifyListeners();
    }
  }
}

Task<std::optional<int>> ProxyController::pingServerViaCore(ProxyServer server, int generation, bool coresIntact) {
  // The connection's own core already leads through this server.
  if (connected_ && !connecting_ && connectedId_ == server.id && session_ && !session_->exited()) {
    std::shared_ptr<CoreSession> session = session_;
    auto ms = co_await pingPanel(session->port());
    // The time counts only if the connection is still the same one and idle after the wait;
    // otherwise, or without an answer, the server is measured again through a temporary core.
    if (ms && session_ == session && !session->exited() && !busy_ && connectedId_ == server.id) co_return ms;
  }
  auto ms = co_await pingViaTemporaryCore(server, false, generation, coresIntact);
  if (ms || cache_.pingGeneration != generation) co_return ms;
  // No answer through a link fetched long ago: the link may be outdated.
  auto entry = cache_.entries.find(server.id);
  // With the default age of ten minutes, a link fetched four minutes ago is taken as current and
  // the missing answer stands; one from eleven minutes ago is fetched again and probed once more.
  if (entry == cache_.entries.end() ||
      std::chrono::system_clock::now() - entry->second.fetchedAt <= options_.probeTimings.configMaxAge) {
    co_return ms;
  }
  try {
    ms = co_await pingViaTemporaryCore(server, true, generation, coresIntact);
  } catch (const ApiError&) {
    ms.reset();
  }
  co_return ms;
}

Task<std::optional<int>> ProxyController::pingViaTemporaryCore(ProxyServer server, bool force, int generation,
                                                               bool coresIntact) {
  // Outside the try block on purpose of the result: a failed fetch reaches pingWorker, which may
  // end the round, while a core that does not start is only logged and gives no answer.
  const std::string link = co_await cache_.getSealedConfig(repository_, server.id, force);
  if (cache_.pingGeneration != generation || !coresIntact) co_return std::nullopt;
  CoreLauncher::Options launcher = options_.launcher;
  // The round's single check in pingThroughCores already covers this start.
  launcher.integrityChecked = true;
  std::shared_ptr<CoreSession> session;
  std::optional<int> ms;
  try {
    session = co_await CoreLauncher::startCore(link, true, launcher);
    // Registered as soon as it runs, so that a full reset or the destructor can kill it during the
    // ping.
    probes_.tempSessions.insert(session);
    if (cache_.pingGeneration == generation) ms = co_await pingPanel(session->port());
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    logIgnored("a temporary core", std::current_exception());
  }
  if (session) {
    // After a full reset the set is already empty and this erase does nothing.
    probes_.tempSessions.erase(session);
    co_await CoreLauncher::killProcess(session, launcher.timings);
  }
  // A reset may also have come during the ping or the kill; its time is then discarded.
  if (cache_.pingGeneration != generation) co_return std::nullopt;
  co_return ms;
}

// Sends the signal without waiting for the exit, since the destructor calls this and cannot
// suspend.
void ProxyController::killTemporaryCores() {
  for (const auto& temp : probes_.tempSessions) {
    if (!temp->exited() && temp->process()) g_subprocess_send_signal(temp->process(), SIGKILL);
  }
  probes_.tempSessions.clear();
}

}  // namespace talvero

/*
 * Starts the core as a child process, feeds it its configuration and hands it over as a
 * CoreSession once its local port answers. One CoreProcess record is shared by the session and by
 * background tasks that watch the exit and drain both output pipes; those tasks hold their own
 * references and outlive startCore. They report through two completions, ready and exit, which
 * startCore races against timeouts. The order matters: watcher and drains run before the
 * configuration is written, and any failure or cancellation before the handover kills the child.
 */
#include "app/services/proxy/launcher/core_launcher.h"

#include "app/core/async/clock.h"
#include "app/core/async/gobject_ptr.h"
#include "app/services/proxy/launcher/core_config.h"
#include "app/services/proxy/launcher/ports.h"
#include "channels/seal_channel.h"
#include "engine/method_channel.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace talvero {

namespace detail {

// Shared by the session, the exit watcher and the output drains.
struct CoreProcess {
  // An owned reference, released by the destructor; whoever fills it in gives up its own.
  GSubprocess* process = nullptr;
  // Goes back to 0 when the exit has been seen, so that a number the system may reuse is not kept.
  GPid pid = 0;
  int port = 0;
  bool exited = false;
  Completion<void> exit;
  Completion<void> ready;

  ~CoreProcess() {
    if (process) g_object_unref(process);
  }
};

}  // namespace detail

namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr gsize kReadChunk = 64 * 1024;
constexpr size_t kMaxLine = 64 * 1024;

template <class T>
using Ref = GObjectPtr<T>;

// Takes ownership of error and always throws. The message is copied first because g_clear_error
// frees it.
void takeError(GError* error) {
  std::string message = error ? error->message : "failed";
  g_clear_error(&error);
  throw std::runtime_error(message);
}

// True once the child has ended, without reaping it (GLib's child watch does).
bool hasEnded(const detail::CoreProcess& p) {
  if (p.exited) return true;
  if (p.pid <= 0) return true;
  siginfo_t info{};
  // WNOWAIT leaves the zombie for GLib to collect. With WNOHANG a child that is still running
  // gives success and si_pid 0, which is why info is zeroed beforehand. ECHILD means the child was
  // already reaped, so it counts as ended.
  if (waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == p.pid;
}

// Matches a line such as "[Warning] core: Xray 1.0 started", with or without a trailing carriage
// return. Both the marker and the ending are required, so other lines that end in " started" do
// not count.
bool isReadyLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  static const std::string kTail = " started";
  return line.find("core: Xray") != std::string::npos && line.size() >= kTail.size() &&
         line.compare(line.size() - kTail.size(), kTail.size(), kTail) == 0;
}

Task<void> waitFor(Completion<void> c) { co_await c; }
Task<void> sleepFor(milliseconds ms) { co_await delay(ms); }

// Reads a stream to its end (or first error). Standard output is split into
// lines until the ready line; everything else is thrown away.
Task<void> drain(std::shared_ptr<GInputStream> stream, std::shared_ptr<detail::CoreProcess> p,
                 bool lookForReady) {
  std::string partial;
  for (;;) {
    GBytes* bytes = nullptr;
    try {
      GInputStream* in = stream.get();
      auto result = co_await gio([in](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
        g_input_stream_read_bytes_async(in, kReadChunk, G_PRIORITY_DEFAULT, c, cb, d);
      });
      bytes = g_input_stream_read_bytes_finish(stream.get(), result.get(), nullptr);
    } catch (...) {
      bytes = nullptr;
    }
    if (!bytes) co_return;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty block, unlike a null one, is the normal end of the stream.
    if (size == 0) {
      g_bytes_unref(bytes);
      co_return;
    }
    // Once ready is settled the loop still reads and discards: if it stopped, the pipe would fill
    // and the core would block on its next write.
    if (lookForReady && !p->ready.settled()) {
      for (gsize i = 0; i < size && !p->ready.settled(); ++i) {
        if (data[i] == '\n') {
          if (isReadyLine(partial)) p->ready.resolve();
          partial.clear();
        } else if (partial.size() < kMaxLine) {
          partial.push_back(data[i]);
        }
      }
      if (p->ready.settled()) std::string().swap(partial);
    }
    g_bytes_unref(bytes);
  }
}

Task<void> watchExit(std::shared_ptr<detail::CoreProcess> p, bool reserved) {
  // p keeps the process referenced; the closure below captures plain pointers
  // only (GCC 12 destroys a capturing closure inside co_await twice).
  GSubprocess* process = p->process;
  try {
    auto result = co_await gio([process](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
      g_subprocess_wait_async(process, c, cb, d);
    });
    g_subprocess_wait_finish(process, result.get(), nullptr);
  } catch (...) {
  }
  // The state is updated before exit is resolved, so a waiter that wakes up already sees exited as
  // true, pid as 0 and the port released. This also runs when the wait itself failed, so waiters
  // are not left hanging.
  p->exited = true;
  p->pid = 0;
  if (reserved) CoreLauncher::reservedPorts().erase(p->port);
  p->exit.resolve();
}

// The stream and text are kept by the caller's frame until this ends.
Task<void> writeConfig(GOutputStream* in, const std::string* text) {
  auto written = co_await gio([in, text](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    g_output_stream_write_all_async(in, text->data(), text->size(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  GError* error = nullptr;
  if (!g_output_stream_write_all_finish(in, written.get(), nullptr, &error)) takeError(error);
  auto flushed = co_await gio([in](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    g_output_stream_flush_async(in, G_PRIORITY_DEFAULT, c, cb, d);
  });
  if (!g_output_stream_flush_finish(in, flushed.get(), &error)) takeError(error);
  auto closed = co_await gio([in](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    g_output_stream_close_async(in, G_PRIORITY_DEFAULT, c, cb, d);
  });
  if (!g_output_stream_close_finish(in, closed.get(), &error)) takeError(error);
}

// In the child between fork and exec: default SIGPIPE, death with the parent.
void childSetup(gpointer data) {
  const auto parent = static_cast<pid_t>(GPOINTER_TO_INT(data));
  // An ignored signal stays ignored across exec, so without this the core would inherit the
  // SIG_IGN that spawnCore sets in the parent.
  signal(SIGPIPE, SIG_DFL);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(127);
  // The parent may have died before the request took effect.
  if (getppid() != parent) _exit(127);
}

std::shared_ptr<GInputStream> keepInput(GInputStream* s) {
  return std::shared_ptr<GInputStream>(G_INPUT_STREAM(g_object_ref(s)), g_object_unref);
}

// The core's command line, under setpriv where present so it dies with us.
std::vector<std::string> coreArguments(const std::string& path) {
  using CoreLauncher::kSetprivPath;
  std::vector<std::string> args;
  // The "--" ends setpriv's own options; what follows is the command it executes.
  if (g_file_test(kSetprivPath, G_FILE_TEST_EXISTS)) args = {kSetprivPath, "--pdeathsig", "KILL", "--"};
  for (const char* a : {path.c_str(), "run", "-format", "json", "-config", "stdin:"}) args.push_back(a);
  return args;
}

// Starts the core with piped standard streams and an empty environment;
// throws (releasing a reserved port) when it cannot be started.
GSubprocess* spawnCore(const std::vector<std::string>& args, int port, bool temporary) {
  std::vector<const gchar*> argv;
  // argv only points into args, so args must stay unchanged until the spawn call returns. The
  // closing null marks the end of the list.
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  Ref<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // An empty list gives an empty environment; a null pointer would make the child inherit ours.
  const gchar* const noEnvironment[] = {nullptr};
  g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(noEnvironment));
  g_subprocess_launcher_set_child_setup(launcher.get(), childSetup, GINT_TO_POINTER(getpid()), nullptr);
  // A core that dies before reading its configuration must not kill us with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
  if (!process) {
    // No watchExit will run for a process that never started, so the reservation has to be dropped
    // here.
    if (temporary) CoreLauncher::reservedPorts().erase(port);
    takeError(error);
  }
  return process;
}

std::shared_ptr<detail::CoreProcess> newCoreProcess(GSubprocess* process, int port) {
  auto p = std::make_shared<detail::CoreProcess>();
  p->process = process;
  p->port = port;
  // GLib gives no identifier for a process that has already ended; pid is then 0, which hasEnded
  // reads as ended.
  const gchar* id = g_subprocess_get_identifier(process);
  p->pid = id ? static_cast<GPid>(std::atoi(id)) : 0;
  return p;
}

}  // namespace

CoreSession::CoreSession(std::shared_ptr<detail::CoreProcess> process) : process_(std::move(process)) {}
int CoreSession::port() const { return process_->port; }
bool CoreSession::exited() const { return process_->exited; }
GPid CoreSession::pid() const { return process_->pid; }
GSubprocess* CoreSession::process() const { return process_->process; }
Task<void> CoreSession::waitExit() const { co_await process_->exit; }

namespace CoreLauncher {

Task<bool> askCoreIntact(engine::BinaryMessenger& messenger) {
  auto response = co_await callback<engine::MethodResponse>([&messenger](Resolver<engine::MethodResponse> done) {
    engine::MethodChannel channel(messenger, channels::seal::kName);
    channel.invokeMethod(channels::seal::kCoreIntact, {}, [done](engine::MethodResponse r) { done(std::move(r)); });
  });
  co_return response.kind == engine::MethodResponse::Kind::success && response.value.isBool() &&
      response.value.asBool();
}

Task<void> waitForLocalPort(int port, Timings timings) {
  Clock& clock = appClock();
  const auto deadline = clock.now() + timings.portWait;
  while (clock.now() < deadline) {
    // Each round uses a fresh client and address, owned by this frame while the attempt works with
    // plain pointers to them.
    Ref<GSocketClient> client(g_socket_client_new());
    Ref<GSocketConnectable> address(g_network_address_new("127.0.0.1", static_cast<guint16>(port)));
    GSocketClient* c = client.get();
    GSocketConnectable* a = address.get();
    // The pointers are passed as parameters, not captured, because a coroutine copies its
    // parameters into its own frame while captures stay in the closure object.
    auto attempt = [](GSocketClient* c, GSocketConnectable* a) -> Task<bool> {
      auto result = co_await gio([c, a](GCancellable* cancel, GAsyncReadyCallback cb, gpointer d) {
        g_socket_client_connect_async(c, a, cancel, cb, d);
      });
      GSocketConnection* connection = g_socket_client_connect_finish(c, result.get(), nullptr);
      if (!connection) co_return false;
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      co_return true;
    };
    auto outcome = co_await firstOf(attempt(c, a), sleepFor(timings.portAttempt));
    // Index 0 only says that the attempt finished before its timeout; its value tells whether it
    // connected. With the default timings an attempt that hangs costs 400 + 200 ms, so 3000 ms
    // allows about five, while quickly refused ones fit in about fifteen.
    if (outcome.index() == 0 && std::get<0>(outcome)) co_return;
    // Checked before the pause, so that a spent deadline is reported without another portRetry.
    if (clock.now() >= deadline) break;
    co_await delay(timings.portRetry);
  }
  throw ProxyTextError(std::string(kPortTimeoutText));
}

Task<void> killProcess(std::shared_ptr<CoreSession> session, Timings timings) {
  if (!session) co_return;
  try {
    // The wait below ends at once for a session that has already exited, and such a session is
    // sent no signal.
    if (!session->exited()) g_subprocess_send_signal(session->process(), SIGKILL);
    co_await firstOf(session->waitExit(), sleepFor(timings.killWait));
  } catch (...) {
  }
}

Task<std::shared_ptr<CoreSession>> startCore(std::string link, bool temporary, Options options) {
  const std::string path = options.corePath ? *options.corePath : corePath();
  if (!isExistingFile(path)) throw ProxyTextError(std::string(kCoreMissingText));

  engine::BinaryMessenger& messenger = *options.messenger;
  if (!options.integrityChecked && !co_await askCoreIntact(messenger)) throw ProxyTextError(std::string(kCoreFailedText));

  // The link is converted before a port is picked, so an unusable link leaves no reservation
  // behind.
  const Json outbound = linkToOutbound(link);
  const int port = pickFreePort(temporary);
  // writeConfig works on a plain pointer to this text, so the text has to live in this frame until
  // the write ends.
  auto text = std::make_shared<std::string>(coreConfig(port, outbound).dump());

  GSubprocess* process = spawnCore(coreArguments(path), port, temporary);
  auto p = newCoreProcess(process, port);
  // Until the core is handed over, leaving this frame (failure or
  // cancellation) kills it.
  struct KillGuard {
    std::shared_ptr<detail::CoreProcess> p;
    ~KillGuard() {
      if (p && !p->exited) g_subprocess_send_signal(p->process, SIGKILL);
    }
  } guard{p};
  // The watcher comes first because it also releases a temporary port, whatever happens to this
  // frame. The drains must be running before the write below, or a core that prints a lot could
  // stall on a full pipe.
  spawn(watchExit(p, temporary));
  spawn(drain(keepInput(g_subprocess_get_stdout_pipe(process)), p, true));
  spawn(drain(keepInput(g_subprocess_get_stderr_pipe(process)), p, false));

  bool failed = false;
  try {
    std::shared_ptr<GOutputStream> in(G_OUTPUT_STREAM(g_object_ref(g_subprocess_get_stdin_pipe(process))),
                                      g_object_unref);
    co_await writeConfig(in.get(), text.get());
    // Index 0 is the ready line, 1 the exit and 2 the timeout. A timeout is not a failure here:
    // the port check that follows decides.
    auto first = co_await firstOf(waitFor(p->ready), waitFor(p->exit), sleepFor(options.timings.readyWait));
    if (first.index() == 1) throw std::runtime_error("exited");
    auto second = co_await firstOf(waitForLocalPort(port, options.timings), waitFor(p->exit));
    // A connection alone does not prove that the core is alive, since watchExit may not have run
    // yet; hasEnded asks the kernel directly.
    if (second.index() == 1 || hasEnded(*p)) throw std::runtime_error("exited");
  } catch (const Cancelled&) {
    // Cancellation passes through unchanged, and the guard kills the child as the frame unwinds.
    throw;
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the cleanup is left to the code after it.
    failed = true;
  }
  if (failed) {
    // Must be read before killProcess, after which the core would count as ended in either case. A
    // core that quit by itself gives kCoreFailedText; one that ran without opening its port gives
    // kLocalPortText.
    const bool endedOnItsOwn = hasEnded(*p);
    auto session = std::make_shared<CoreSession>(p);
    co_await killProcess(session, options.timings);
    throw ProxyTextError(std::string(endedOnItsOwn ? kCoreFailedText : kLocalPortText));
  }
  // Disarms the guard; from here on the caller has to kill the core.
  guard.p.reset();
  co_return std::make_shared<CoreSession>(p);
}

}  // namespace CoreLauncher
}  // namespace talvero

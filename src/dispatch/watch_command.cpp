// `cvn watch`; see watch_command.h.
//
// SIGINT and SIGTERM are blocked before any thread starts, so every thread
// inherits the mask and the signals stay pending until this thread takes
// them with sigtimedwait; a stop therefore never interrupts a graph write.
#include "dispatch/watch_command.h"

#include <signal.h>

#include <filesystem>
#include <memory>

#include "backend/backend.h"
#include "index/watch/watch_loop.h"
#include "workspace/project_config_record.h"

namespace dispatch {

namespace fs = std::filesystem;

namespace {

class BlockedStopSignals {
 public:
  BlockedStopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~BlockedStopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

  // Waits until one of the signals arrives.
  void wait() const {
    for (;;) {
      timespec period{.tv_sec = 1, .tv_nsec = 0};
      if (sigtimedwait(&set_, nullptr, &period) > 0) return;
    }
  }

 private:
  sigset_t set_;
  sigset_t previous_;
};

}  // namespace

base::Status run_watch(const cli::cmd::Watch& command, const cli::Args& args) {
  std::error_code ec;
  fs::path root = fs::absolute(command.path, ec).lexically_normal();
  if (ec || !fs::exists(fs::status(root, ec)))
    return base::fail("cannot watch {}: no such file or directory", command.path.string());
  if (!fs::is_directory(fs::status(root, ec))) return base::fail("cannot watch {}: not a directory", command.path.string());
  const fs::path& project = root;

  auto config = workspace::ProjectConfig::load_or_create(project);
  if (!config) return base::fail("reading the project configuration: " + config.error().message());
  backend::WatchConfig watch_config{.root = root,
                                    .redis_host = args.redis_host,
                                    .graph_name = args.graph_name.value_or(config->graph_name),
                                    .ignore_patterns = config->exclude_paths,
                                    .flush_interval_ms = args.flush_interval_ms,
                                    .redis_port = args.redis_port};

  BlockedStopSignals signals;
  auto opened = backend::Backend::connect(config->backend, project, watch_config);
  if (!opened) return base::fail("opening the graph: " + opened.error().message());
  auto loop = watcher::WatchLoop::start(watcher::WatchInputs{
      .config = watch_config, .backend = std::make_shared<const backend::Backend>(std::move(*opened))});
  if (!loop) return std::unexpected(loop.error());
  signals.wait();
  return (*loop)->stop();
}

}  // namespace dispatch

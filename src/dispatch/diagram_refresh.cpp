// The watch command's diagram refresh; see diagram_refresh.h.
#include "dispatch/diagram_refresh.h"

#include <spdlog/spdlog.h>

#include "reports/diagrams/diagram_run.h"
#include "workspace/project_config_record.h"

namespace dispatch {

// A configuration that fails to load does not stop the render; it only turns the upload off, as an
// unset option does.
base::Status render_diagrams_quietly(const std::filesystem::path& root) {
  auto config = workspace::ProjectConfig::load_or_create(root);
  const bool upload = config && config->diagrams_auto_upload.value_or(false);
  return diagrams::generate_diagrams(root, {.no_upload = !upload, .quiet = true});
}

DiagramRefresh::DiagramRefresh(std::filesystem::path root, DiagramRefreshHooks hooks)
    : root_(std::move(root)), hooks_(std::move(hooks)) {
  // Hooks left empty get the real git lookup and renderer.
  if (!hooks_.head) hooks_.head = diagrams::git_short_head;
  if (!hooks_.render) hooks_.render = render_diagrams_quietly;
}

DiagramRefresh::~DiagramRefresh() { stop(); }

// Call once per stop: assigning over a running thread ends the process.
void DiagramRefresh::start() { thread_ = std::thread([this] { loop(); }); }

void DiagramRefresh::stop() {
  {
    // The flag is set under the mutex so that wait cannot miss the wake-up between its test and
    // its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool DiagramRefresh::check() {
  std::optional<std::string> head = hooks_.head(root_);
  // Without git there is no id: one render, then only when an id appears.
  if (rendered_once_ && head == rendered_head_) return false;
  if (auto rendered = hooks_.render(root_); !rendered) {
    spdlog::debug("diagrams auto-render skipped: {}", rendered.error().message());
    return false;
  }
  // Recorded only after a successful render, so a failed one is tried again at the next check for
  // the same commit.
  rendered_head_ = std::move(head);
  rendered_once_ = true;
  return true;
}

// Returns false once stop was called, true when the period ran out.
bool DiagramRefresh::wait(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, period, [this] { return stopping_; });
}

void DiagramRefresh::loop() {
  if (!wait(hooks_.first_wait)) return;
  while (true) {
    check();
    if (!wait(hooks_.period)) return;
  }
}

}  // namespace dispatch

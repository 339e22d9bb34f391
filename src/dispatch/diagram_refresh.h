// The watch command's diagram refresh: on its own thread, it renders the
// project's diagrams a minute after the start and then checks every five
// minutes whether the git HEAD moved. Only a HEAD rendered successfully is
// remembered, so a failed run is retried at the next check; a project
// without git is rendered once. Runs quietly; a failure is a debug line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.h"

namespace dispatch {

struct DiagramRefreshHooks {
  std::chrono::milliseconds first_wait{std::chrono::seconds(60)};
  std::chrono::milliseconds period{std::chrono::seconds(300)};
  // Defaults: `diagrams::git_short_head` and the quiet diagram run.
  std::function<std::optional<std::string>(const std::filesystem::path&)> head;
  std::function<base::Status(const std::filesystem::path&)> render;
};

class DiagramRefresh {
 public:
  DiagramRefresh(std::filesystem::path root, DiagramRefreshHooks hooks = {});
  ~DiagramRefresh();  // stops and joins
  DiagramRefresh(const DiagramRefresh&) = delete;
  DiagramRefresh& operator=(const DiagramRefresh&) = delete;

  void start();
  void stop();
  // One check: render when the HEAD differs from the last one rendered.
  // True when it rendered successfully.
  bool check();

 private:
  void loop();
  bool wait(std::chrono::milliseconds period);  // false once stopped

  std::filesystem::path root_;
  DiagramRefreshHooks hooks_;
  std::optional<std::string> rendered_head_;
  bool rendered_once_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// The watch refresh's render: the quiet diagram run, uploading only when
// the configuration's `diagrams_auto_upload` is true.
base::Status render_diagrams_quietly(const std::filesystem::path& root);

}  // namespace dispatch

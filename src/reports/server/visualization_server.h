// The visualization server of `cvn serve` and `cvn dashboard`: the viewer
// page at "/", its drawing library (carried in the program, so the page
// needs no network), and the JSON routes "/api/graph", "/api/stats" and
// "/api/projects" that feed it. Bound to 127.0.0.1 unless CV_SERVE_HOST
// says otherwise; on a loopback address only requests naming a loopback
// host are answered, so a foreign web page cannot reach the graph through
// a rebound DNS name; requests made for pages of other origins are
// refused, and answers carry no cross-origin permission.
//
// A graph document is built once per state of its graph (the store's
// write stamp) and shared by every request while that state holds, gzip
// compressed once for clients that take it, with an entity tag so an
// unchanged graph is answered 304 (shared_answer_cache.h).
//
// Threads: the HTTP layer serves requests on its worker threads; they share
// the served Backend under the read side of one shared mutex (nothing takes
// the write side while serving). A request for another project's graph
// opens a Backend of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "workspace/project_registry_record.h"

namespace server {

struct SharedBackend {
  std::shared_mutex lock;
  backend::Backend backend;
  explicit SharedBackend(backend::Backend opened) : backend(std::move(opened)) {}
};

struct VisualizationState {
  std::filesystem::path project_path;
  std::string redis_host;
  std::string graph_name;
  std::vector<std::string> exclude_paths;
  std::uint64_t flush_interval_ms = 100;
  std::uint16_t redis_port = 0;
  std::shared_ptr<SharedBackend> graph;
  std::filesystem::path registry_file = workspace::ProjectRegistry::default_path();
  std::string command = "cvn serve";  // names the command in a start-up error
  // Called once the socket is bound, before any request is served, with
  // the port it holds: for port 0 the one the system chose.
  std::function<void(std::uint16_t port)> on_bound;
};

// Binds and serves until the process ends; returns only with an error
// (the HTTP server module not loaded, no address, bind failure, a failed
// serve loop).
base::Status serve_visualization(VisualizationState state, std::uint16_t port);

// The viewer page (HTML with inline style and script; the drawing library
// is served beside it).
const std::string& index_page();

}  // namespace server

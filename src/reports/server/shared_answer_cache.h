// The visualization server's graph documents, built once per state of the
// graph and shared by every request that asks while that state holds.
//
// A document for a large project is tens of megabytes; built per request,
// a handful of concurrent page refreshes held gigabytes. Here each graph
// (the served one, or another registered project's) has one slot: the
// document kept for the graph's write stamp, and at most one build in
// flight, which concurrent requests for the same stamp wait for instead of
// building their own. A graph that keeps no stamp (the graph service)
// shares only a build in flight. A document no longer current is dropped
// from its slot at once and freed when its last request has been sent,
// and the freed memory is handed back to the system.
//
// Threads: get() from any number of request threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"

namespace server {

// One answer's body sent to many requests (a graph document, the drawing
// library), with its entity tag and, made on first use, its gzip form.
class SharedAnswer {
 public:
  SharedAnswer(std::string body, std::string etag);

  const std::shared_ptr<const std::string>& body() const { return body_; }
  // A quoted entity tag that differs whenever the body does.
  const std::string& etag() const { return etag_; }
  // The body gzip-compressed, made once on first use; none when the
  // compression fails (the plain body is sent then).
  std::shared_ptr<const std::string> gzipped() const;

 private:
  std::shared_ptr<const std::string> body_;
  std::string etag_;
  mutable std::once_flag gzip_once_;
  mutable std::shared_ptr<const std::string> gzipped_;
};

// A text whose memory goes back to the system when it is freed (large
// blocks would otherwise stay in the allocator's arenas).
std::shared_ptr<const std::string> released_text(std::string text);

class SharedAnswerCache {
 public:
  using Build = std::function<base::Result<std::string>()>;

  // The document of the graph `key` in the state `stamp`: the kept one,
  // the one another request is building, or one built here with `build`.
  base::Result<std::shared_ptr<const SharedAnswer>> get(const std::string& key, const std::optional<std::string>& stamp,
                                                       const Build& build);

 private:
  struct Flight {
    std::optional<std::string> stamp;
    bool done = false;
    base::Result<std::shared_ptr<const SharedAnswer>> result = base::fail("not built");
  };
  struct Slot {
    std::optional<std::string> stamp;  // of `kept`
    std::shared_ptr<const SharedAnswer> kept;
    std::shared_ptr<Flight> flight;
  };
  // Slots of other projects beyond this many are dropped when idle.
  static constexpr std::size_t kMaxSlots = 4;

  std::mutex mutex_;
  std::condition_variable built_;
  std::map<std::string, Slot> slots_;
};

}  // namespace server

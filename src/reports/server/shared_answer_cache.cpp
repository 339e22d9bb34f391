// See graph_answer_cache.h.
#include "reports/server/shared_answer_cache.h"

#include <fmt/format.h>

#include "base/freed_memory.h"
#include "base/http_server.h"
#include "base/sha256.h"
#include "base/siphash.h"

namespace server {
namespace {

// Blocks this large come from their own mappings or the arenas' tops,
// which only a trim gives back.
constexpr std::size_t kTrimAbove = std::size_t{1} << 20;

std::string etag_of(const std::string& key, const std::optional<std::string>& stamp, const std::string& json) {
  if (stamp) return fmt::format("\"{}\"", base::sha256_hex(key + '\0' + *stamp).substr(0, 32));
  // Without a stamp the document itself says whether anything changed (the
  // graph service's listings are capped, so this is a small text).
  base::SipHash13 hash;
  hash.update(json);
  return fmt::format("\"s{:016x}{:x}\"", hash.finish(), json.size());
}

}  // namespace

std::shared_ptr<const std::string> released_text(std::string text) {
  const bool large = text.capacity() >= kTrimAbove;
  auto* owned = new std::string(std::move(text));
  return std::shared_ptr<const std::string>(owned, [large](const std::string* gone) {
    delete gone;
    if (large) base::give_back_freed_memory();
  });
}

SharedAnswer::SharedAnswer(std::string body, std::string etag)
    : body_(released_text(std::move(body))), etag_(std::move(etag)) {}

std::shared_ptr<const std::string> SharedAnswer::gzipped() const {
  std::call_once(gzip_once_, [this] {
    auto packed = base::http::gzip(*body_);
    if (packed) gzipped_ = released_text(std::move(*packed));
  });
  return gzipped_;
}

base::Result<std::shared_ptr<const SharedAnswer>> SharedAnswerCache::get(const std::string& key,
                                                                       const std::optional<std::string>& stamp,
                                                                       const Build& build) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[key];
  if (slot.kept && stamp && slot.stamp == stamp) return slot.kept;
  // What is kept describes a state the graph has left: it goes now, not
  // after the next document is built beside it.
  slot.kept.reset();
  slot.stamp.reset();
  if (slot.flight && slot.flight->stamp == stamp) {
    std::shared_ptr<Flight> flight = slot.flight;
    built_.wait(lock, [&] { return flight->done; });
    return flight->result;
  }
  auto flight = std::make_shared<Flight>();
  flight->stamp = stamp;
  slot.flight = flight;
  lock.unlock();

  base::Result<std::shared_ptr<const SharedAnswer>> result = [&]() -> base::Result<std::shared_ptr<const SharedAnswer>> {
    auto json = build();
    if (!json) return std::unexpected(json.error());
    std::string etag = etag_of(key, stamp, *json);
    return std::make_shared<const SharedAnswer>(std::move(*json), std::move(etag));
  }();

  lock.lock();
  flight->result = result;
  flight->done = true;
  Slot& mine = slots_[key];
  if (mine.flight == flight) {
    mine.flight.reset();
    if (result && stamp) {
      mine.kept = *result;
      mine.stamp = stamp;
    }
  }
  if (slots_.size() > kMaxSlots) {
    for (auto it = slots_.begin(); it != slots_.end();) {
      if (it->first != key && !it->first.empty() && !it->second.flight) it = slots_.erase(it);
      else ++it;
    }
  }
  lock.unlock();
  built_.notify_all();
  return result;
}

}  // namespace server

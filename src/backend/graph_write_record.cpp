// The record of a watching process's writes; see graph_write_record.h.
#include "backend/graph_write_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/uuid.h"

namespace backend {
namespace {

// Far above what kRecordedNames paths take: a bigger file is not ours.
constexpr std::uintmax_t kLargestRecord = 8u << 20;

std::size_t names_of(const GenerationMove& move) {
  const auto& names = move.nodes ? move.files : move.callers;
  return names ? names->size() : 0;
}

nlohmann::json move_json(const GenerationMove& move) {
  nlohmann::json out = {{"generation", move.generation}, {"nodes", move.nodes}};
  const auto& names = move.nodes ? move.files : move.callers;
  if (names) out[move.nodes ? "files" : "callers"] = *names;
  if (move.other_relations) out["other_relations"] = true;
  return out;
}

std::optional<std::set<std::string>> names_json(const nlohmann::json& move, const char* key) {
  auto found = move.find(key);
  if (found == move.end()) return std::nullopt;
  return found->get<std::set<std::string>>();
}

GenerationMove move_from(const nlohmann::json& move) {
  GenerationMove out;
  out.generation = move.at("generation").get<std::uint64_t>();
  out.nodes = move.at("nodes").get<bool>();
  if (out.nodes) out.files = names_json(move, "files");
  else out.callers = names_json(move, "callers");
  out.other_relations = move.value("other_relations", false);
  return out;
}

// The journal's tail cut to the bound on names, its oldest moves dropped.
GraphWriteRecord record_of(JournalTail tail) {
  GraphWriteRecord record;
  record.generation = tail.generation;
  record.reach = tail.reach;
  std::size_t names = 0, first_kept = tail.moves.size();
  while (first_kept > 0 && names + names_of(tail.moves[first_kept - 1]) <= kRecordedNames)
    names += names_of(tail.moves[--first_kept]);
  if (first_kept > 0) record.reach = tail.moves[first_kept - 1].generation;
  record.moves.assign(std::make_move_iterator(tail.moves.begin() + static_cast<std::ptrdiff_t>(first_kept)),
                      std::make_move_iterator(tail.moves.end()));
  return record;
}

// Through a temporary sibling and a rename, like every file the program
// rewrites, but not flushed to disk: a reader waits for the record after
// each write, and one lost or torn by a crash only makes it read the
// graph whole. The sibling is made anew (never through a link left there).
base::Status write_record_file(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("writing {}: {}", temporary.string(), std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + written, text.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return base::fail("writing {}: {}", temporary.string(), std::strerror(error));
    }
    written += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return base::fail("writing {}: {}", path.string(), std::strerror(error));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> graph_write_record_path(const Backend& graph) {
  auto file = graph.graph_file();
  if (!file) return std::nullopt;
  return file->parent_path() / "graph_writes.json";
}

std::string graph_write_record_text(const GraphWriteRecord& record) {
  nlohmann::json moves = nlohmann::json::array();
  for (const GenerationMove& move : record.moves) moves.push_back(move_json(move));
  const nlohmann::json out = {{"writer", record.writer},
                              {"generation", record.generation},
                              {"reach", record.reach},
                              {"stamp", record.stamp},
                              {"moves", std::move(moves)}};
  return out.dump() + "\n";
}

base::Result<std::optional<GraphWriteRecord>> read_graph_write_record(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  if (!std::filesystem::is_regular_file(status)) return base::fail("{} is not a regular file", path.string());
  if (std::filesystem::file_size(path, ec) > kLargestRecord || ec)
    return base::fail("{} is larger than a record of writes", path.string());
  auto text = base::read_file_within(path, std::nullopt);
  if (!text) {
    // Removed between the look and the read: as missing.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return std::unexpected(text.error());
  }
  const nlohmann::json parsed = base::parse_json_or_discarded(*text);
  if (parsed.is_discarded() || !parsed.is_object()) return base::fail("{} is not JSON of an object", path.string());
  try {
    GraphWriteRecord record;
    record.writer = parsed.at("writer").get<std::string>();
    record.generation = parsed.at("generation").get<std::uint64_t>();
    record.reach = parsed.at("reach").get<std::uint64_t>();
    record.stamp = parsed.at("stamp").get<std::string>();
    for (const auto& move : parsed.at("moves")) record.moves.push_back(move_from(move));
    return record;
  } catch (const nlohmann::json::exception& error) {
    return base::fail("{} is not a record of writes: {}", path.string(), error.what());
  }
}

std::optional<std::vector<GenerationMove>> moves_after(const GraphWriteRecord& record, std::string_view writer,
                                                       std::uint64_t seen) {
  if (record.writer.empty() || record.writer != writer) return std::nullopt;
  if (seen < record.reach || seen > record.generation) return std::nullopt;
  // The journal counts one by one: a gap is a record that lost moves.
  if (record.moves.size() != record.generation - record.reach) return std::nullopt;
  std::vector<GenerationMove> after;
  std::uint64_t expected = record.reach;
  for (const GenerationMove& move : record.moves) {
    if (move.generation != ++expected) return std::nullopt;
    if (move.generation > seen) after.push_back(move);
  }
  return after;
}

std::unique_ptr<GraphWriteRecorder> GraphWriteRecorder::start(std::shared_ptr<const Backend> graph) {
  if (!graph) return nullptr;
  auto path = graph_write_record_path(*graph);
  if (!path) return nullptr;
  return std::make_unique<GraphWriteRecorder>(std::move(graph), std::move(*path));
}

GraphWriteRecorder::GraphWriteRecorder(std::shared_ptr<const Backend> graph, std::filesystem::path path)
    : graph_(std::move(graph)), path_(std::move(path)), writer_(base::new_uuid_v4()) {
  thread_ = std::thread([this] { run(); });
  on_generation_moved([waking = waking_] {
    {
      std::lock_guard lock(waking->mutex);
      waking->due = true;
    }
    waking->wake.notify_one();
  });
}

GraphWriteRecorder::~GraphWriteRecorder() { withdraw(); }

void GraphWriteRecorder::withdraw() { std::call_once(withdrawn_, [this] { stop_and_remove(); }); }

void GraphWriteRecorder::stop_and_remove() {
  on_generation_moved(nullptr);
  {
    std::lock_guard lock(waking_->mutex);
    waking_->stopping = true;
  }
  waking_->wake.notify_one();
  if (thread_.joinable()) thread_.join();
  // A reader that still finds the record would take the moves of a writer
  // that no longer writes for its own: gone, it lets go of its copies the
  // next time the graph moves. A record another writer made since (a
  // server that replaced this one) is its own, and stays.
  auto left = read_graph_write_record(path_);
  if (left && *left && (*left)->writer != writer_) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void GraphWriteRecorder::run() {
  Waking& waking = *waking_;
  std::unique_lock lock(waking.mutex);
  for (;;) {
    waking.wake.wait(lock, [&] { return waking.due || waking.stopping; });
    if (waking.stopping) return;
    waking.due = false;
    lock.unlock();
    write_once();
    lock.lock();
  }
}

void GraphWriteRecorder::write_once() {
  // The stamp before the moves: a move listed is of a write already
  // committed, and one committed after the stamp was read wakes this
  // thread again.
  auto stamp = graph_->graph_stamp();
  if (!stamp || !*stamp) {
    if (!stamp) spdlog::debug("record of graph writes not written: {}", stamp.error().one_line());
    return;
  }
  GraphWriteRecord record = record_of(journal_tail(kRecordedMoves));
  record.writer = writer_;
  record.stamp = std::move(**stamp);
  if (auto written = write_record_file(path_, graph_write_record_text(record)); !written)
    spdlog::debug("record of graph writes not written: {}", written.error().one_line());
}

}  // namespace backend

// See refactor_common.h.
#include "tools/refactor/refactor_common.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "base/collection_text.h"
#include "base/output.h"
#include "base/text.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"

namespace handlers_refactor {

std::string separator() {
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "\u2500";
  return rule;
}

std::string json_document(const nlohmann::json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string escape_pattern(std::string_view name) {
  // Covers the Rust regex and PCRE2 meta characters alike, since both pattern builders below use
  // it: `a.b` becomes `a\.b`.
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  for (char c : name) {
    if (kMeta.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

// Every byte of a non-ASCII UTF-8 character counts as a word byte, so a name that starts or ends
// with `é` still gets its "\b".
bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string rg_word_pattern(std::string_view name, bool before_only) {
  if (name.empty()) return {};
  // The edges are judged on the raw name, before escaping puts a backslash in front. `$http` gives
  // `\$http\b`; a leading "\b" would demand a word character just before the `$`.
  std::string out = word_byte(name.front()) ? "\\b" : "";
  out += escape_pattern(name);
  if (!before_only && word_byte(name.back())) out += "\\b";
  return out;
}

std::string pcre_word_pattern(std::string_view name) {
  if (name.empty()) return {};
  // `$http` gives `(?<![\w$])\$http\b`, which rejects the hit inside `a$http` or `$$http`.
  std::string out = word_byte(name.front()) ? "\\b" : "(?<![\\w$])";
  out += escape_pattern(name);
  out += word_byte(name.back()) ? "\\b" : "(?![\\w$])";
  return out;
}

std::optional<base::ProcessOutput> run_rg(const std::filesystem::path& root, std::vector<std::string> arguments) {
  base::ProcessRequest request;
  request.argv.push_back("rg");
  request.argv.insert(request.argv.end(), std::make_move_iterator(arguments.begin()),
                      std::make_move_iterator(arguments.end()));
  request.cwd = root;
  request.timeout = std::chrono::seconds(120);
  auto output = base::run_process(request);
  if (!output) return std::nullopt;
  return std::move(*output);
}

std::vector<std::string> output_lines(std::string_view text) {
  return handlers_quality::lines_owned(base::lossy_utf8(text));
}

void for_each_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t max_threads) {
  constexpr std::size_t kPerThread = 64;
  // One thread per 64 full items, up to the bound: 100 items run inline on the caller, 200 use 3
  // threads, 1000 use the default 4.
  const std::size_t threads = std::min<std::size_t>(std::max<std::size_t>(max_threads, 1), count / kPerThread);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    // The atomic increment hands each index to exactly one thread, in no fixed order of
    // completion. `work` must not throw here: an exception leaving a helper thread terminates the
    // process.
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  // Counts from 1 because the calling thread drains too.
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(drain);
  drain();
  // The helpers hold references to `next` and `work`, so they must finish before this returns.
  for (std::thread& helper : helpers) helper.join();
}

std::string provenance_agent(const mcp::McpServerState& state) {
  const char* id = std::getenv("CV_AGENT_ID");
  if (id && *id) return id;
  if (auto label = state.client_label.get()) return *label;
  return "unknown";
}

void record_provenance(const mcp::McpServerState& state, std::string_view tool, std::string_view op_id,
                       std::string_view message, const std::vector<std::string>& files, std::uint64_t edit_count,
                       std::string_view status) {
  // Filled by position: several neighbouring fields are text, so a swapped pair could compile
  // unnoticed.
  snapshot::ProvenanceEntry entry{snapshot::now_rfc3339(), std::string(tool), std::string(op_id), "agent",
                                  provenance_agent(state), state.session_id, std::string(message), files,
                                  edit_count, std::string(status)};
  if (auto ok = snapshot::append_provenance(state.root, entry); !ok)
    base::write_stderr_escaped("[corvane] provenance append failed: " + ok.error().one_line() + "\n");
}

// hardware_concurrency() may return 0 when unknown, which still yields 4; 6 cores give 4, 16 give
// 8.
std::size_t parse_threads() { return std::max<std::size_t>(4, std::thread::hardware_concurrency() / 2); }

}  // namespace handlers_refactor

// The symbol text and the embedding pass; see symbol_embeddings.h.
#include "store/symbol_embeddings.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <set>

#include "base/output.h"
#include "base/text.h"
#include "store/embedding_pass.h"

namespace embeddings {

namespace {

constexpr std::size_t docstring_limit = 240;
constexpr std::size_t callee_limit = 8;
constexpr std::size_t caller_limit = 6;
constexpr std::uint64_t default_slow_batch_seconds = 15;

void remove_all(std::string& text, std::string_view marker) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, marker.size());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Comment markers removed, white space runs collapsed to one blank, cut at
// 240 characters with an ellipsis.
std::string clean_docstring(std::string_view docstring) {
  std::string text(docstring);
  for (std::string_view marker : {"///", "//", "/*", "*/", "*"}) remove_all(text, marker);
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !is_space(text[at])) ++at;
    if (at > start) {
      if (!joined.empty()) joined += ' ';
      joined.append(text, start, at - start);
    }
  }
  std::size_t characters = 0;
  for (std::size_t i = 0; i < joined.size();) {
    if (characters == docstring_limit) return joined.substr(0, i) + "\u2026";
    std::size_t length = base::utf8_sequence_length(joined, i);
    i += length == 0 ? 1 : length;
    ++characters;
  }
  return joined;
}

std::string distinct_joined(const std::vector<std::string>& names, std::size_t limit) {
  std::set<std::string_view> taken;
  std::string joined;
  for (const std::string& name : names) {
    if (taken.size() == limit) break;
    if (!taken.insert(name).second) continue;
    if (taken.size() > 1) joined += ", ";
    joined += name;
  }
  return joined;
}

}  // namespace

namespace embedding_pass_detail {

base::Result<std::vector<std::vector<float>>> run_batch(Embedder& embedder, const std::vector<std::string>& texts) {
  try {
    return embedder.embed_batch(texts);
  } catch (const std::exception& error) {
    return base::fail("embedding worker stopped: {}", error.what());
  } catch (...) {
    return base::fail("embedding worker stopped");
  }
}

}  // namespace embedding_pass_detail

std::string report_text(const EmbedIndexReport& report) {
  std::string text = fmt::format("Embedded {} symbols with `{}`; {} unchanged, {} failed", report.embedded, report.model,
                                 report.unchanged, report.failed);
  if (report.embedded == 0 && report.failed > 0 && report.first_error)
    text += fmt::format("\n\u26a0 embedding provider unreachable: {}", *report.first_error);
  return text;
}

std::string symbol_text(std::string_view kind, std::string_view name, std::optional<std::string_view> signature,
                        std::optional<std::string_view> docstring, const std::vector<std::string>& callees,
                        const std::vector<std::string>& callers, std::optional<std::string_view> file) {
  std::string text = fmt::format("{} {}", kind.empty() ? std::string_view("symbol") : kind, name);
  if (signature) {
    text += ' ';
    text += base::trim(*signature);
  }
  text += '\n';
  if (docstring && !base::trim(*docstring).empty()) text += fmt::format("docstring: {}\n", clean_docstring(*docstring));
  if (std::string calls = distinct_joined(callees, callee_limit); !calls.empty())
    text += fmt::format("calls: {}\n", calls);
  if (std::string called_by = distinct_joined(callers, caller_limit); !called_by.empty())
    text += fmt::format("callers: {}\n", called_by);
  if (file) {
    std::string_view path = *file;
    while (path.starts_with("./")) path.remove_prefix(2);
    text += fmt::format("file: {}\n", path);
  }
  return text;
}

std::uint64_t slow_batch_limit_seconds() {
  const char* raw = std::getenv("CV_EMBED_SLOW_BATCH_S");
  if (raw == nullptr) return default_slow_batch_seconds;
  std::string_view text = base::trim(raw);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return default_slow_batch_seconds;
  std::uint64_t seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return default_slow_batch_seconds;
  return seconds;
}

base::Result<EmbedIndexReport> index_symbol_embeddings(datalog_store::DatalogStore& store,
                                                       std::shared_ptr<Embedder> embedder, std::size_t batch_size,
                                                       bool force, std::optional<std::size_t> limit,
                                                       const EmbedPassServices& services) {
  return run_embedding_pass(store, std::move(embedder), batch_size, force, limit, services);
}

}  // namespace embeddings

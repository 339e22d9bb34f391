// Identifier and label rules of the Mermaid views; see mermaid_text.h.
#include "reports/diagrams/mermaid_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/regex.h"
#include "base/text.h"

namespace diagrams {
namespace {

// One character with the Unicode Alphabetic or Numeric property.
const base::Regex& word_character() {
  // Compiled once, on first use, and shared by later calls. The pattern matches a whole run of
  // such characters, not just one.
  static const base::Regex regex = [] {
    auto compiled = base::Regex::compile(R"([\p{Alphabetic}\p{N}]+)");
    if (!compiled) std::abort();  // a built-in pattern
    return std::move(*compiled);
  }();
  return regex;
}

// Compares ranges by hand, so the result does not depend on the locale and bytes of multi-byte
// characters are never taken for letters.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The search resumes behind the inserted text, so replacing "&" with "&amp;" does not match its
// own output. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

// Invalid UTF-8 is repaired first, so the matching and the character steps work on well-formed
// text. "a::b" becomes "a__b", since separators are not merged here, and "::x" becomes "x".
std::string safe_id(std::string_view text) {
  const std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  size_t at = 0;
  // Runs of word characters are copied; each character between them is one "_".
  for (const auto& run : word_character().find_all(valid)) {
    while (at < run.begin()) {
      out.push_back('_');
      // Steps over a whole character, so a multi-byte symbol gives one underscore. The minimum of
      // 1 guarantees progress.
      at += std::max<size_t>(1, base::utf8_sequence_length(valid, at));
    }
    out.append(run.text());
    at = run.end();
  }
  // The text behind the last run, or the whole text when nothing matched.
  while (at < valid.size()) {
    out.push_back('_');
    at += std::max<size_t>(1, base::utf8_sequence_length(valid, at));
  }
  const size_t first = out.find_first_not_of('_');
  return first == std::string::npos ? std::string() : out.substr(first);
}

std::string slug_id(std::string_view text) {
  const std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::lossy_utf8(text);
  std::string out;
  // Starting as true suppresses an underscore at the front. "Foo::bar()" gives "foo", one "_" for
  // both colons, "bar" and one "_" for the parentheses, which the trim below removes: "foo_bar".
  bool separated = true;
  for (size_t at = 0; at < valid.size();) {
    const char c = valid[at];
    if (ascii_alnum(c)) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      separated = false;
      ++at;
      continue;
    }
    if (!separated) out.push_back('_');
    separated = true;
    at += std::max<size_t>(1, base::utf8_sequence_length(valid, at));
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // Reached when the text has no ASCII letter or digit, such as a name written wholly in another
  // script.
  if (out.empty()) return "n";
  if (out.front() >= '0' && out.front() <= '9') out.insert(out.begin(), 'n');
  return out;
}

// When "foo_bar" belongs to "foo::bar", the key "foo.bar" gets "foo_bar_2", while "foo::bar" still
// gets "foo_bar". This holds only if the caller records each result before asking for the next
// key.
std::string unique_id(std::string_view key, const IdMap& ids) {
  const std::string base = slug_id(key);
  auto free_for_key = [&](const std::string& candidate) {
    auto found = ids.find(candidate);
    return found == ids.end() || found->second == key;
  };
  if (free_for_key(base)) return base;
  // Ends because the map is finite, so some number is still free.
  for (unsigned counter = 2;; ++counter) {
    std::string candidate = base + "_" + std::to_string(counter);
    if (free_for_key(candidate)) return candidate;
  }
}

// "./src/reports/a.cpp" gives "reports", and a file directly below the prefix gives its stem:
// "src/main.cpp" gives "main".
std::string module_of(std::string_view file_path) {
  std::string_view rest = file_path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.size() >= 4) {
    for (std::string_view prefix : {"src/", "crates/", "lib/", "app/", "packages/"}) {
      if (rest.starts_with(prefix)) {
        rest.remove_prefix(prefix.size());
        // Only one prefix is dropped: "packages/app/x.ts" gives "app", not "x".
        break;
      }
    }
  }
  std::string_view segment = rest.substr(0, rest.find('/'));
  const size_t dot = segment.rfind('.');
  if (dot != std::string_view::npos) segment = segment.substr(0, dot);
  return std::string(segment);
}

std::string escape_label(std::string_view text) {
  std::string out(text);
  // Mermaid draws labels as HTML: a name's "<" would open a tag ("Box<int>"
  // drawn as "Box", "<img ...>" as an image) and its "&" an entity. The
  // ampersands go first, so the entities made here are written once.
  replace_all(out, "&", "&amp;");
  replace_all(out, "<", "&lt;");
  replace_all(out, ">", "&gt;");
  // A line break would end the node's line in the diagram text.
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  replace_all(out, "\"", "&quot;");
  // The bracket entities contain "&" themselves, so these steps too must stay behind the ampersand
  // step.
  replace_all(out, "[", "&#91;");
  replace_all(out, "]", "&#93;");
  return out;
}

// Apply it to a node's own line and to both ends of its arrows alike, or the arrows would point to
// a different node. The comparison ignores case, but the identifier keeps its spelling: "End"
// becomes "_End".
std::string mermaid_id(std::string id) {
  static constexpr std::string_view kWords[] = {"end",       "graph", "flowchart", "subgraph", "style",
                                                "linkstyle", "classdef", "class",  "call",     "href",
                                                "interpolate"};
  if (id.empty()) return "_";
  std::string lower = id;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view word : kWords)
    if (lower == word) return "_" + id;
  return id;
}

namespace {

// The two ends of an edge line ("  a --> b", "  a -.- b", "  a -->|3| b"),
// or none for any other line.
std::optional<std::pair<std::string_view, std::string_view>> edge_ends(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  const bool arrow = rest.starts_with("--> ") || rest.starts_with("-.- ") || rest.starts_with("-->|") ||
                     rest.starts_with("--- ") || rest.starts_with("-.-> ") || rest.starts_with("==> ");
  if (!arrow) return std::nullopt;
  // Taking the word behind the last space copes with spaces in an edge label: "a -->|3 calls| b"
  // still ends at "b".
  const size_t last = rest.rfind(' ');
  std::string_view target = rest.substr(last + 1);
  // A target that carries its own label or shape is not a bare identifier, so the line is not
  // treated as an edge.
  if (target.empty() || target.find_first_of("[(\"") != std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, space), target};
}

// The text before the first bracket, so "  a[Label]" gives "a"; empty for lines without one. For
// "subgraph x[Title]" it gives "subgraph x", which equals no edge end, because those hold no
// spaces, so the line is kept.
std::string_view node_of(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  const size_t end = line.find_first_of("[(");
  return end == std::string_view::npos || end == 0 ? std::string_view() : line.substr(0, end);
}

}  // namespace

std::string fit_edge_limit(std::string text) {
  if (!text.starts_with("graph ") && !text.starts_with("flowchart ")) return text;
  // These views, and the map keys taken from them, point into `text`, which must stay unchanged
  // until the output is built.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  // Filled in ascending order, which the binary search below relies on.
  std::vector<size_t> edge_lines;
  std::map<std::string_view, size_t> degree;
  for (size_t i = 0; i < lines.size(); ++i)
    if (auto ends = edge_ends(lines[i])) {
      edge_lines.push_back(i);
      ++degree[ends->first];
      ++degree[ends->second];
    }
  if (edge_lines.size() <= kMaxMermaidEdges) return text;
  std::vector<size_t> ranked = edge_lines;
  // An edge weighs the sum of its ends' degrees in the full diagram; with ends of degree 7 and 2
  // it weighs 9. Degrees are not recomputed as edges drop out.
  auto weight = [&](size_t line) {
    auto ends = *edge_ends(lines[line]);
    return degree[ends.first] + degree[ends.second];
  };
  // Stable, so among equal weights the earlier lines win.
  std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) { return weight(a) > weight(b); });
  // The early return above guarantees more entries than the limit, so the end of this range is
  // valid. The set puts the survivors back in line order.
  std::set<size_t> kept(ranked.begin(), ranked.begin() + kMaxMermaidEdges);
  std::set<std::string_view> connected;
  for (size_t line : kept) {
    auto ends = *edge_ends(lines[line]);
    connected.insert(ends.first);
    connected.insert(ends.second);
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 1)
      out += fmt::format("%% {} of {} edges shown: Mermaid draws at most {}; the least connected were left out\n",
                         kMaxMermaidEdges, edge_lines.size(), kMaxMermaidEdges);
    const bool edge = std::binary_search(edge_lines.begin(), edge_lines.end(), i);
    if (edge && !kept.contains(i)) continue;
    if (!edge) {
      // A node whose every edge went is left out with them.
      std::string_view node = node_of(lines[i]);
      // Only nodes that had an edge and lost them all are dropped; one that never had an edge is
      // not in `degree` and stays.
      if (!node.empty() && degree.contains(node) && !connected.contains(node)) continue;
    }
    if (i + 1 == lines.size() && lines[i].empty()) break;
    out.append(lines[i]);
    out += '\n';
  }
  return out;
}

// Only ASCII letters count as plain, so a name with an accented letter is quoted too. "operator()"
// becomes the same text in double quotes, where the parentheses no longer act as a shape.
std::string bare_label(std::string_view text) {
  bool plain = true;
  for (char c : text)
    if (!(ascii_alnum(c) || c == '_' || c == '-' || c == '.' || c == ' ')) plain = false;
  if (plain) return std::string(text);
  return "\"" + escape_label(text) + "\"";
}

}  // namespace diagrams

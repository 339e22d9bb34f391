// The stored id of a document; see chunk_document.h.
#include <string>

#include "base/panic.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/doc_parser/chunk_document.h"

namespace doc_parser {
namespace {

// One character that is neither alphabetic nor numeric in Unicode's sense.
const base::Regex& separator_pattern() {
  static const base::Regex pattern = [] {
    auto compiled = base::Regex::compile(R"([^\p{Alphabetic}\p{N}])");
    if (!compiled) base::panic("doc_parser: invalid built-in regex");
    return *std::move(compiled);
  }();
  return pattern;
}

}  // namespace

std::string doc_id(std::string_view path, std::string_view project_root) {
  if (path.starts_with(project_root)) path.remove_prefix(project_root.size());
  while (path.starts_with('/')) path.remove_prefix(1);
  // A stray byte becomes a replacement character and so a "_" like any
  // other separator.
  const std::string subject = base::lossy_utf8(path);
  std::string id;
  std::size_t copied = 0;
  for (const base::RegexMatch& match : separator_pattern().find_all(subject)) {
    id.append(subject, copied, match.begin() - copied);
    id += '_';
    copied = match.end();
  }
  id.append(subject, copied);
  std::size_t first = id.find_first_not_of('_');
  if (first == std::string::npos) return {};
  return id.substr(first, id.find_last_not_of('_') - first + 1);
}

}  // namespace doc_parser

// See doc_id.h.
#include "backend/doc_id.h"

#include "base/regex.h"
#include "base/text.h"

namespace backend {

namespace {

// One character that is neither a letter nor a digit in the Unicode sense.
const base::Regex& not_letter_or_digit() {
  // A function-local static, so the pattern is compiled on the first call and reused afterwards;
  // C++ makes that first initialisation safe when several threads arrive together.
  static const base::Regex regex = *base::Regex::compile(R"([^\p{Alphabetic}\p{N}])");
  return regex;
}

}  // namespace

std::string doc_id_from_path(std::string_view path, std::string_view root) {
  if (path.starts_with(root)) path.remove_prefix(root.size());
  while (path.starts_with('/')) path.remove_prefix(1);
  std::string text = base::lossy_utf8(path);
  std::string id;
  size_t copied = 0;
  // Each match becomes one "_" and runs are not merged: "/p/docs/a--b.md" under root "/p" gives
  // "docs_a__b_md". `copied` marks the end of the text already taken over.
  for (const base::RegexMatch& match : not_letter_or_digit().find_all(text)) {
    id.append(text, copied, match.begin() - copied);
    id.push_back('_');
    copied = match.end();
  }
  id.append(text, copied);
  size_t first = id.find_first_not_of('_');
  if (first == std::string::npos) return {};
  return id.substr(first, id.find_last_not_of('_') - first + 1);
}

std::string doc_id_for_path(const std::filesystem::path& project_root, std::string_view argument) {
  // "docs_a_md" is returned as it stands, while "docs/a.md" is converted and ends as the same id.
  if (argument.find_first_of("./-") == std::string_view::npos) return std::string(argument);
  const std::string& root = project_root.native();
  return doc_id_from_path(argument, base::is_valid_utf8(root) ? std::string_view(root) : std::string_view("."));
}

}  // namespace backend

// Capture: the feature built on the current branch becomes a book. It
// works out the commit range, lists the changed files, has the text
// provider name and summarise the change, points `corvelle/<slug>` at HEAD,
// collects the changed files' symbols from the embedded graph and writes
// the record. It commits, stages and checks out nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "books/book_record.h"
#include "memory/text_provider.h"

namespace capture {

struct CaptureRequest {
  std::vector<std::string> include_file;
  std::vector<std::string> exclude_symbol;
  std::optional<std::string> name;
  std::optional<std::string> summary;
  std::optional<std::string> intent;
  std::optional<std::string> notes;
  std::filesystem::path repository;
  std::shared_ptr<const text_provider::TextProvider> provider;
  std::string created_at;
};

base::Result<books::Corvelle> capture_feature(const CaptureRequest& request);

// git's trimmed output, or "git [..] failed".
base::Result<std::string> git(const std::filesystem::path& dir, const std::vector<std::string>& args);
std::vector<std::string> changed_files(const std::filesystem::path& dir, const std::string& base,
                                       const std::string& head);
std::pair<std::string, std::string> name_and_summary(const text_provider::TextProvider* provider,
                                                     const std::string& stat);
std::string slugify(std::string_view name);
std::string short_hash(std::string_view text);
std::vector<std::string> drop_excluded(std::vector<std::string> symbols, const std::vector<std::string>& excluded);
base::Status remember_book(const std::filesystem::path& dir, const books::Corvelle& book);

}  // namespace capture

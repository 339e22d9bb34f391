// The read-only views of the book store: `show` (descriptor and notes),
// `book` (the terminal reader, paged, or the raw Markdown exported) and
// `log` (the timeline, as text or JSON).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ops {

base::Result<std::string> show_book(const std::filesystem::path& root, std::string_view name);
// Nothing when the text was paged (the reader wrote its own output).
base::Result<std::optional<std::string>> read_book(const std::filesystem::path& root, std::string_view name,
                                                   const std::optional<std::filesystem::path>& export_path,
                                                   bool no_pager);
base::Result<std::string> feature_log(const std::filesystem::path& root, const std::optional<std::string>& query,
                                      bool json, bool verbose);

// COLUMNS as an unsigned number, at least 20; 100 when unreadable.
size_t terminal_width();
// Pages the text through PAGER (else `less -R`) when standard output is a
// terminal; prints it otherwise. Never fails.
void page_text(const std::string& text, bool no_pager);

}  // namespace ops

// Services the book commands share: timeline order, the range a new book
// covers, the code-graph lookups, the text provider and the "why" preface,
// and the one time stamp of a run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "books/book_record.h"
#include "memory/text_provider.h"
#include "store/datalog_store.h"

namespace ops {

// The lineage from the tip (the first book no book names as parent) back
// to its root, then every other book newest first (stable, byte order of
// `created_at`). See the store's header for the store itself.
std::vector<books::Corvelle> timeline(const std::vector<books::Corvelle>& books);

// The books of the store in timeline order.
std::vector<books::Corvelle> timeline_books(const std::filesystem::path& root);

// (base, head) of a book captured now: head is HEAD ("" outside a
// repository); base the latest book's head, else the merge-base with the
// default branch, else head.
std::pair<std::string, std::string> new_book_range(const std::filesystem::path& root);

// The merge-base of the default branch and HEAD, or `head` when there is
// none.
std::string first_book_base(const std::filesystem::path& root, const std::string& head);

// The leaf name after the first of "_function_", "_method_", "_struct_",
// "_class_", "_enum_", else after the last "/", else the id.
std::string symbol_leaf_name(std::string_view symbol_id);

std::vector<std::string> file_node_ids(datalog_store::DatalogStore& store, std::string_view file_path);
// The id of the node of that name in that file, or the name itself.
std::string resolve_node_id(datalog_store::DatalogStore& store, std::string_view name, std::string_view file_path);

// The project's Backend as its configuration names it, brought up to date
// with the files on disk (a failed index pass is a warning on standard
// error): "cannot open code graph for {}: {}" on failure.
base::Result<backend::Backend> open_graph(const std::filesystem::path& root);

std::shared_ptr<const text_provider::TextProvider> text_provider();

// 3 to 6 bullets on why the change was made, from a session's text; empty
// for an empty text or a failed request.
std::string why_notes(const text_provider::TextProvider& provider, const std::string& session_text);

// The first book (in the given order) whose name or id equals the query or
// whose id begins with it; failing that, the first whose name begins with it.
std::optional<books::Corvelle> find_book(const std::vector<books::Corvelle>& books, std::string_view query);
// The book that rollback, push and pull act on: the book whose id equals
// the argument; else, of the books of that name, the one `qv show` and
// `qv log` put first (timeline order), whose head the `corvelle/<slug>`
// branch follows. A feature saved again under its name has a book for
// each save, and the store's file order says nothing about which is meant.
struct ExactBook {
  books::Corvelle book;
  std::vector<std::string> others_of_name;  // ids, in timeline order
};
std::optional<ExactBook> find_exact(const std::vector<books::Corvelle>& books_in_timeline_order,
                                    std::string_view name_or_id);
// Which book of a shared name a command took, for standard error; empty
// when the name is the book's alone or the book was named by its id.
std::string same_name_note(const ExactBook& found);

// The current UTC time, RFC 3339 with "+00:00" and fractions only when not
// zero.
std::string now_text();

// The first `count` characters (code points) of a text.
std::string first_chars(std::string_view text, size_t count);

}  // namespace ops

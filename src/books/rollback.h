// Rollback with dependants: the impact of removing a book (its safe
// symbols, the callers outside every book it would break, the other books
// that call into it) and, with --apply, the removal of the safe set.
//
// The code comes from git, not from the index: a definition the feature
// changed gets its text from the book's base commit back, one it added
// goes, whole and outermost first, and only while it still reads as it did
// at the book's head. Every new text must parse no worse than the file does
// now, or nothing is written; a failed write puts every file back.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "books/book_record.h"
#include "store/datalog_store.h"

namespace ops {

struct CallerSite {
  std::string id;
  std::string file;
  std::int64_t line = 0;
  bool operator==(const CallerSite&) const = default;
};

struct RollbackImpact {
  std::vector<std::string> safe;
  std::vector<std::pair<std::string, std::vector<CallerSite>>> breaks;
  std::vector<std::pair<std::string, std::vector<CallerSite>>> cascade;  // by ascending book id
};

// Symbols in `restored` get their text from before the feature back rather
// than going: their callers are not looked up and they are always safe.
RollbackImpact rollback_impact(datalog_store::DatalogStore& store, const books::Corvelle& book,
                               const std::vector<books::Corvelle>& all_books,
                               const std::set<std::string>& restored = {});
RollbackImpact classify_callers(const std::vector<std::string>& symbols,
                                const std::map<std::string, std::vector<CallerSite>>& callers,
                                const std::map<std::string, std::string>& owners, std::string_view book_id);
std::string render_impact(std::string_view name, const RollbackImpact& impact);

base::Result<std::string> rollback_book(const std::filesystem::path& root, std::string_view name, bool apply);

}  // namespace ops

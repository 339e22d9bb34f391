// Rollback with dependants: the impact of removing a book (its safe
// symbols, the callers outside every book it would break, the other books
// that call into it) and, with --apply, the removal of the safe symbols'
// lines with a backup of every touched file and a restore on failure.
//
// A span is cut only from a file whose bytes still match what the index
// saw; otherwise the graph's line numbers could point at other code.
#pragma once

#include <filesystem>
#include <map>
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

RollbackImpact rollback_impact(datalog_store::DatalogStore& store, const books::Corvelle& book,
                               const std::vector<books::Corvelle>& all_books);
RollbackImpact classify_callers(const std::vector<std::string>& symbols,
                                const std::map<std::string, std::vector<CallerSite>>& callers,
                                const std::map<std::string, std::string>& owners, std::string_view book_id);
std::string render_impact(std::string_view name, const RollbackImpact& impact);

base::Result<std::string> rollback_book(const std::filesystem::path& root, std::string_view name, bool apply);

}  // namespace ops

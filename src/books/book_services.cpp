// See book_services.h.
#include "books/book_services.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "books/book_git.h"
#include "books/book_store.h"
#include "conductor/branch_routines.h"
#include "index/auto_index.h"
#include "memory/local_memory.h"
#include "store/quoting.h"
#include "workspace/project_config_record.h"

namespace ops {

namespace fs = std::filesystem;

// Finds a tip, follows parent links back from it, then appends whatever the walk did not reach.
// For A, B (parent A), C (parent B) and D in that order, the parents are {A, B}, so C is the first
// book nobody names; the result is C, B, A, then D. Callers treat the front element as the latest
// book, so this order is relied on elsewhere.
std::vector<books::Corvelle> timeline(const std::vector<books::Corvelle>& books) {
  std::set<std::string> parents;
  for (const auto& b : books)
    if (b.parent) parents.insert(*b.parent);
  std::map<std::string, const books::Corvelle*> by_id;
  // The map points into `books`, which must stay unchanged until the walk is over.
  for (const auto& b : books) by_id[b.id] = &b;
  std::vector<books::Corvelle> ordered;
  std::set<std::string> visited;
  const books::Corvelle* tip = nullptr;
  if (parents.empty()) {
    if (!books.empty()) tip = &books.front();
  } else {
    // If each book is some other book's parent, as in a cycle, no tip is found and the whole list
    // falls through to the date order below.
    for (const auto& b : books)
      if (!parents.contains(b.id)) {
        tip = &b;
        break;
      }
  }
  if (tip) {
    std::optional<std::string> id = tip->id;
    // The visited check ends a walk whose parent links loop; a parent id with no book in the list
    // ends it at the lookup.
    while (id && !visited.contains(*id)) {
      auto it = by_id.find(*id);
      if (it == by_id.end()) break;
      visited.insert(*id);
      ordered.push_back(*it->second);
      id = it->second->parent;
    }
  }
  std::vector<books::Corvelle> rest;
  for (const auto& b : books)
    if (!visited.contains(b.id)) rest.push_back(b);
  std::stable_sort(rest.begin(), rest.end(),
                   [](const books::Corvelle& a, const books::Corvelle& b) { return a.created_at > b.created_at; });
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  return ordered;
}

std::vector<books::Corvelle> timeline_books(const fs::path& root) { return timeline(books::load_books(root)); }

std::string first_book_base(const fs::path& root, const std::string& head) {
  const std::string branch = conductor::default_branch(root);
  // The default branch may live only as origin's (a clone made with -b of
  // another branch): without it the first book held nothing and was said
  // to sit on the default branch.
  for (const std::string& ref : {branch, "refs/remotes/origin/" + branch})
    if (auto base = git_output(root, {"merge-base", "--end-of-options", ref, "HEAD"}); base && !base->empty())
      return *base;
  // Reached when neither ref gives a merge base. `new_book_range` then pairs head with itself, an
  // empty range.
  return head;
}

std::pair<std::string, std::string> new_book_range(const fs::path& root) {
  std::string head = git_output(root, {"rev-parse", "HEAD"}).value_or("");
  // The front is the tip of the lineage, which need not be the book with the newest `created_at`.
  auto books = timeline_books(root);
  // A store file that came with a clone may hold anything: only a commit
  // id is used as a range end.
  if (!books.empty() && is_commit_id(books.front().head_ref)) return {books.front().head_ref, head};
  return {first_book_base(root, head), head};
}

// Markers are tried in the order listed, not by where they stand in the id: `a_class_B_method_c`
// gives `c`, because `_method_` is looked for before `_class_`. Without a marker, `src/a.cpp`
// gives `a.cpp`.
std::string symbol_leaf_name(std::string_view id) {
  for (std::string_view marker : {"_function_", "_method_", "_struct_", "_class_", "_enum_"}) {
    if (auto at = id.find(marker); at != std::string_view::npos) return std::string(id.substr(at + marker.size()));
  }
  if (auto slash = id.rfind('/'); slash != std::string_view::npos) return std::string(id.substr(slash + 1));
  return std::string(id);
}

std::vector<std::string> file_node_ids(datalog_store::DatalogStore& store, std::string_view file_path) {
  std::vector<std::string> ids;
  auto result = store.run_script(
      fmt::format("?[id] := *code_node{{id, file_path}}, file_path = \"{}\"", datalog_store::quote_string(file_path).view()),
      datalog::Mode::ReadOnly);
  // A failed query gives the same empty list as a file without nodes, so callers cannot tell the
  // two apart.
  if (!result) return ids;
  for (const auto& row : result->rows)
    if (!row.empty() && row[0].is_string()) ids.push_back(row[0].as_string());
  return ids;
}

// When several nodes in the file share the name, the first row decides. A failed query or no match
// hands back the name itself, so the result is not proof that such a node exists.
std::string resolve_node_id(datalog_store::DatalogStore& store, std::string_view name, std::string_view file_path) {
  auto result = store.run_script(
      fmt::format("?[id] := *code_node{{id, name, file_path}}, name = \"{}\", file_path = \"{}\"",
                  datalog_store::quote_string(name).view(), datalog_store::quote_string(file_path).view()),
      datalog::Mode::ReadOnly);
  if (result && !result->rows.empty() && !result->rows[0].empty() && result->rows[0][0].is_string())
    return result->rows[0][0].as_string();
  return std::string(name);
}

// Configuration and connection errors end the call, both under the same message prefix. A failed
// index pass does not: the graph is still returned, possibly behind the files on disk.
base::Result<backend::Backend> open_graph(const fs::path& root) {
  auto fail = [&](const base::Error& cause) {
    return base::fail("cannot open code graph for {}: {}", root.string(), cause.one_line());
  };
  auto config = workspace::ProjectConfig::load_or_create(root);
  if (!config) return fail(config.error());
  // The same settings serve the connection and the index pass, so both work on one root, graph
  // name and set of ignore patterns.
  backend::WatchConfig watch{.root = root,
                             .redis_host = config->redis_host,
                             .graph_name = config->graph_name,
                             .ignore_patterns = config->exclude_paths,
                             .flush_interval_ms = 100,
                             .redis_port = config->redis_port};
  // What a feature's symbols are and who calls them is read from the graph,
  // so it is brought up to date first, as `cvn analyze` does: a graph
  // indexed before a later commit (no watcher running) would miss a caller
  // made since, and a rollback would call its callee safe to remove.
  auto graph = backend::Backend::connect(config->backend, root, watch);
  if (!graph) return fail(graph.error());
  if (auto indexed = backend::auto_index(*graph, watch); !indexed)
    base::eprint("Warning: project indexing failed: {}\n", indexed.error().one_line());
  return graph;
}

std::shared_ptr<const text_provider::TextProvider> text_provider() { return text_provider::from_env(); }

std::string why_notes(const text_provider::TextProvider& provider, const std::string& session_text) {
  // Blank text returns before any request is made.
  if (base::trim_white_space(session_text).empty()) return "";
  auto reply = provider.generate(
      "You distill an engineering session into WHY the change was made. Reply with 3-6 short bullet points "
      "covering: the decisions taken, their rationale, tradeoffs or alternatives rejected, and any gotchas. Do "
      "not recap the diff.",
      session_text, 512);
  if (!reply) return "";
  return std::string(base::trim_white_space(*reply));
}

// Exact name, exact id and id prefix share one pass, so list order decides between them: for `ab`,
// an earlier book with id `ab12` wins over a later one named `ab`. An empty query matches the
// first book.
std::optional<books::Corvelle> find_book(const std::vector<books::Corvelle>& books, std::string_view query) {
  for (const auto& b : books)
    if (b.name == query || b.id == query || b.id.starts_with(query)) return b;
  // The help promises a name prefix too; it is tried last, so an exact name
  // or any id still wins.
  for (const auto& b : books)
    if (b.name.starts_with(query)) return b;
  return std::nullopt;
}

std::optional<ExactBook> find_exact(const std::vector<books::Corvelle>& books_in_timeline_order,
                                    std::string_view name_or_id) {
  // Ids get a full pass first, so a book whose name equals another book's id cannot hide that one.
  // The empty list also keeps `same_name_note` silent.
  for (const auto& b : books_in_timeline_order)
    if (b.id == name_or_id) return ExactBook{b, {}};
  std::optional<ExactBook> found;
  for (const auto& b : books_in_timeline_order) {
    if (b.name != name_or_id) continue;
    if (!found)
      found = ExactBook{b, {}};
    else
      found->others_of_name.push_back(b.id);
  }
  return found;
}

std::string same_name_note(const ExactBook& found) {
  if (found.others_of_name.empty()) return {};
  std::string others;
  for (const auto& id : found.others_of_name) others += (others.empty() ? "" : ", ") + id;
  // The count adds the chosen book to the others: two other ids give "3 books". The preview limit
  // is the largest size, so a long name is not cut.
  return fmt::format(
      "note: {} books are named `{}`; this is the latest, {} (also: {}). Give an id to act on another one.\n",
      found.others_of_name.size() + 1, base::one_line_preview(found.book.name, std::numeric_limits<std::size_t>::max()),
      found.book.id, others);
}

std::string now_text() { return local_memory::now_rfc3339(); }

std::string first_chars(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    // A reported length of 0 counts as one byte and one character, so the loop still moves
    // forward. Stepping by whole sequences keeps the cut off the middle of a character: two
    // characters of `é1a` end at byte 3.
    size_t len = base::utf8_sequence_length(text, at);
    at += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, at));
}

}  // namespace ops

// The records the cross-file resolvers work from; see "Cross-file link
// records" in datalog_store.h.
//
// Due sources are rows of code_link_due, one per (source, kind), each with
// a random mark that every marking replaces. A resolution reads the due
// sources and their records on a reader, matches, and only then takes the
// writer: there it settles the sources whose marks are still those it
// read (a file written meanwhile marked its own again, and they wait for
// the next run), removes their old links and writes the new ones, all in
// one transaction. Every source at once (a load into an empty graph, a
// repair) is a flag in cg_meta with a mark of its own.
#include "store/datalog_store.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "base/edit_trace.h"
#include "base/uuid.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/file_node_ids.h"
#include "parse/import_bindings.h"
#include "parse/language_family.h"
#include "parse/python_stub.h"
#include "parse/repeated_calls.h"
#include "parse/written_base.h"
#include "store/call_targets.h"
#include "store/graph_import_rows.h"
#include "store/quoting.h"
#include "store/touched_names.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;
using datalog::Value;

// The texts of the rows' first cells (ids a query read), each once.
std::set<std::string> first_texts(const std::vector<Row>& rows) {
  std::set<std::string> texts;
  for (const Row& row : rows)
    if (!row.empty() && row[0].is_string()) texts.insert(row[0].as_string());
  return texts;
}

std::string_view link_word(bool calls) { return calls ? "calls" : "bases"; }

// The rows of code_link_due whose source is a C source's path: what the
// source sees through its includes changed, so the calls elsewhere that
// its definitions may win are due (relink_callers_of_changed_sights).
constexpr std::string_view kSightLink = "sight";

// The cg_meta key of the flag that makes every source due.
std::string all_due_key(bool calls) { return fmt::format("links_due_{}", link_word(calls)); }

// Flag values: every source due; the same, with no link stored yet.
constexpr std::int64_t kAllDue = 1;
constexpr std::int64_t kAllDueNoneStored = 2;

std::string text_or_empty(const Value& value) { return value.is_string() ? value.as_string() : std::string(); }

// The placeholder ids an inheritance link of a base named `name` (folded)
// may point at.
void add_placeholders(std::set<std::string>& targets, const std::string& name) {
  for (std::string_view prefix : parser::inheritance_placeholder_prefixes())
    targets.insert(fmt::format("{}{}", prefix, name));
}

// A recorded call's row, in the order of call_site_headers().
Row call_site_cells(CallSiteRow site) {
  return {std::move(site.source), std::move(site.callee),    std::move(site.name),
          Value(site.call_line),    std::move(site.super_base), std::move(site.evidence),
          parser::encode_later_lines(site.later_lines)};
}

// A recorded call's key (call_site_keys) from its row in call_site_headers()
// order; a cell that is not text counts as empty.
using CallSiteKey = std::tuple<std::string, std::string, std::string, std::string>;
CallSiteKey call_site_key(const Row& row) {
  return {text_or_empty(row[0]), text_or_empty(row[1]), text_or_empty(row[4]), text_or_empty(row[5])};
}

// The node types a base may be, as a script's list ("'CLASS', ...").
const std::string& base_type_list() {
  static const std::string list = [] {
    std::string out;
    for (std::string_view label : base_type_labels()) out += fmt::format("{}'{}'", out.empty() ? "" : ", ", label);
    return out;
  }();
  return list;
}

bool is_inheritance_relation(std::string_view relation) { return relation == "EXTENDS" || relation == "IMPLEMENTS"; }

// The links of sources (`{0}` narrows them) that a resolution writes: a
// call that ends in another file or at no stored node, and a base that
// ends at a stored node (an unresolved one ends at its placeholder).
// The type uses a declaration names in another file are linked by the
// same resolution, so they go with the calls.
constexpr std::string_view kCallLinksFrom =
    "?[source, target, relation] := *code_edge{{source, target, relation}}, "
    "(relation = 'CALLS' or relation = 'USES_TYPE'), {0}"
    "not *code_node{{id: target}}\n"
    "?[source, target, relation] := *code_edge{{source, target, relation}}, "
    "(relation = 'CALLS' or relation = 'USES_TYPE'), {0}"
    "*code_node{{id: target, file_path: far}}, not *code_node{{id: source, file_path: far}}";

// The links within one file that a resolution wrote: a recorded call whose
// evidence leaves the choice of the file's own method to the resolver,
// linked at its line to a node of the caller's file (filtered by the
// evidence's own_method and by the target's name being the call's).
constexpr std::string_view kOwnMethodLinksFrom =
    "?[source, target, relation, call_line, later_lines, name] := *code_call_site{{source, evidence, call_line}}, "
    "{0}str_includes(evidence, 'o'), *code_edge{{source, target, relation, call_line, later_lines}}, "
    "relation = 'CALLS', *code_node{{id: target, file_path: near, name}}, *code_node{{id: source, file_path: near}}";
// Those recorded calls, with the callee each names and every line of each.
constexpr std::string_view kOwnMethodSitesOf =
    "?[source, evidence, call_line, later_lines, callee] := *code_call_site{{source, evidence, call_line, "
    "later_lines, callee}}, {0}str_includes(evidence, 'o')";

// For a relinking of some callers: every link of theirs within their own
// file, with the target's name, and every call they recorded for the
// resolver. The resolver ends a recorded call in the caller's file too (a
// Java call through the package's names, which include the file's own
// methods), and such a link is the resolver's to take away when a method
// of the name appears in another file of the package.
constexpr std::string_view kOwnFileLinksOf =
    "?[source, target, relation, call_line, later_lines, name, source_name] := *code_edge{source, target, relation, "
    "call_line, later_lines}, is_in(source, $ids), relation = 'CALLS', *code_node{id: target, file_path: near, name}, "
    "*code_node{id: source, file_path: near, name: source_name}";
constexpr std::string_view kRecordedCallsOf =
    "?[source, evidence, call_line, later_lines, callee] := *code_call_site{source, evidence, call_line, later_lines, "
    "callee}, is_in(source, $ids)";

// A recorded call resolved through a Java package's names (the caller's
// own `package`, or a `.*` import), which may end in the caller's file.
bool through_package(const parser::CallEvidence& evidence) {
  return std::ranges::any_of(evidence.modules,
                             [](const parser::ModuleRef& module) { return module.module.ends_with(".*"); });
}

// A C++ call made on an object reached through fields from an object of a
// class (`loc_->find(v)`, `state->startup.close()`), not from what a
// function returns.
bool through_fields(const parser::CallEvidence& evidence) {
  return !evidence.holder.empty() && !evidence.fields.empty() &&
         evidence.fields.front().name != parser::call_result_hop();
}

// Whether a target named `target` (`Locator::find`) is a method of a class
// other than the caller named `caller`'s (`Lazy::find`).
bool into_another_class(std::string_view caller, std::string_view target) {
  const std::size_t cut = target.rfind("::");
  if (cut == std::string_view::npos) return false;
  const std::size_t caller_cut = caller.rfind("::");
  return caller_cut == std::string_view::npos || caller.substr(0, caller_cut) != target.substr(0, cut);
}

// The names the resolver lets a target answer a call by: its own, and the
// part after its last "::" (`Resources::files`).
std::vector<std::string_view> names_called_by(std::string_view name) {
  std::vector<std::string_view> names = {name};
  if (std::size_t at = name.rfind("::"); at != std::string_view::npos) names.push_back(name.substr(at + 2));
  return names;
}

// (A base taken from a library ends at the library's id, `{1}` its
// prefix: parser::library_base_id. A run wrote it too.)
constexpr std::string_view kBaseLinksFrom =
    "?[source, target, relation] := *code_edge{{source, target, relation}}, "
    "(relation = 'EXTENDS' or relation = 'IMPLEMENTS'), {0}*code_node{{id: target}}\n"
    "?[source, target, relation] := *code_edge{{source, target, relation}}, "
    "(relation = 'EXTENDS' or relation = 'IMPLEMENTS'), {0}starts_with(target, '{1}')";

}  // namespace

base::Status DatalogStore::record_links_of(std::span<const std::vector<parser::CodeEdge>* const> lists,
                                           const std::set<std::string>* replaced) {
  std::vector<CallSiteRow> sites;
  std::set<std::string> calling, inheriting;
  for (const auto* edges : lists)
    for (const parser::CodeEdge& edge : *edges) {
      if (auto site = call_site_of(edge)) {
        calling.insert(site->source);
        sites.push_back(std::move(*site));
      }
      if (pending_inheritance_of(edge)) inheriting.insert(edge.source);
    }
  std::vector<Row> rows;
  for (CallSiteRow& site : unique_call_sites(std::move(sites)))
    rows.push_back(call_site_cells(std::move(site)));
  // A file written again records what changed only: most of its calls are
  // as they were, and rewriting their rows is most of a small write's cost.
  if (replaced != nullptr && !replaced->empty()) {
    auto stored = read_rows(
        "?[source, callee, name, call_line, super_base, evidence, later_lines] := *code_call_site{source, callee, "
        "name, call_line, super_base, evidence, later_lines}, is_in(source, $ids)",
        {{"ids", bound_texts(*replaced)}});
    if (!stored) return std::unexpected(stored.error());
    std::map<CallSiteKey, const Row*> kept;
    for (const Row& row : rows) kept.emplace(call_site_key(row), &row);
    std::vector<Row> gone;
    std::set<CallSiteKey> same, moved;
    for (const Row& row : *stored) {
      if (row.size() < 7 || !row[0].is_string() || !row[1].is_string()) continue;
      CallSiteKey key = call_site_key(row);
      auto now = kept.find(key);
      if (now == kept.end()) {
        // A caller that makes no call any more is marked too: a run that
        // read its old calls must not link it by them.
        calling.insert(row[0].as_string());
        gone.push_back({row[0], row[1], row[4], row[5]});
      } else if (*now->second == row) {
        same.insert(std::move(key));
      } else if (engine_->database() != nullptr && (*now->second)[2] == row[2]) {
        moved.insert(std::move(key));
      }
    }
    if (!gone.empty())
      if (auto status = import_rows("-code_call_site", call_site_keys(), gone); !status) return status;
    std::erase_if(rows, [&](const Row& row) { return same.contains(call_site_key(row)); });
    // A call that keeps its name (a line put above it moves every call of
    // the file) gets only its lines written: a whole row written over its
    // old one rewrites its entry in the name index, a page in another part
    // of the store for nearly every call of the file.
    std::vector<Row> places;
    std::erase_if(rows, [&](Row& row) {
      if (!moved.contains(call_site_key(row))) return false;
      places.push_back({row[0], row[1], row[4], row[5], row[3], row[6]});
      return true;
    });
    if (!places.empty())
      if (auto status = import_rows("~code_call_site",
                                    {"source", "callee", "super_base", "evidence", "call_line", "later_lines"}, places);
          !status)
        return status;
  }
  if (!rows.empty())
    if (auto status = import_rows("code_call_site", call_site_headers(), rows); !status) return status;
  if (auto status = mark_due(LinkKind::Calls, calling); !status) return status;
  return mark_due(LinkKind::Bases, inheriting);
}

base::Status DatalogStore::mark_due(LinkKind kind, const std::set<std::string>& sources) {
  if (sources.empty()) return {};
  const std::string mark = base::new_uuid_v4();
  const std::string link(link_word(kind == LinkKind::Calls));
  std::vector<Row> rows;
  rows.reserve(sources.size());
  for (const std::string& source : sources) rows.push_back({source, link, mark});
  return import_rows("code_link_due", {"source", "link", "mark"}, rows);
}

base::Result<bool> DatalogStore::every_caller_due() {
  const std::set<std::string> flag_alone;
  auto flag = read_due(LinkKind::Calls, &flag_alone);
  if (!flag) return std::unexpected(flag.error());
  return flag->all;
}

base::Result<DueCallers> DatalogStore::due_callers_named(std::string_view name) {
  DueCallers out;
  const std::string_view callee = parser::short_callee_name(name);
  if (callee.empty()) return out;
  auto every = every_caller_due();
  if (!every) return std::unexpected(every.error());
  if (*every) {
    out.every_caller = true;
    return out;
  }
  std::set<std::string> names;
  add_callee_names(names, callee);
  // The due callers are read first: none but while links are made again
  // after edits, and then mostly a few. From them to their records of the
  // name (a key prefix each); only past a relinking's worth of them from
  // the name's records (an index on the folded name) to their due marks (a
  // key each), since a name called all over a large tree has tens of
  // thousands of records where nothing is due at all.
  constexpr std::size_t kDueReadFirst = 4096;
  auto due = read_rows(fmt::format("?[source] := *code_link_due{{source, link: 'calls'}}\n:limit {}", kDueReadFirst + 1));
  if (!due) return std::unexpected(due.error());
  if (due->empty()) return out;
  auto rows = due->size() <= kDueReadFirst
                  ? read_rows("?[source] := is_in(source, $due), *code_call_site{source, name}, is_in(name, $names)",
                              {{"due", bound_texts(first_texts(*due))}, {"names", bound_texts(names)}})
                  : read_rows("?[source] := *code_call_site{source, name}, is_in(name, $names), "
                              "*code_link_due{source, link: 'calls'}",
                              {{"names", bound_texts(names)}});
  if (!rows) return std::unexpected(rows.error());
  for (const std::string& source : first_texts(*rows)) out.sources.push_back(source);
  return out;
}

base::Result<CallersBeingLinked> DatalogStore::callers_being_linked_of(const DueCallers& due, const KnownCaller& known) {
  CallersBeingLinked out;
  out.every_caller = due.every_caller;
  // Each due caller's node told by its file and name: a point read of a
  // wide row in a table of millions, 10 us apiece (0.3-0.5 s for the
  // 26,000 due callers of C's kfree after a relinking was cut short on
  // the Linux tree), where the list the answer was made from already holds
  // nearly all of them.
  std::set<std::string> unknown;
  std::string file_path, caller;
  for (const std::string& source : due.sources) {
    if (known && known(source, file_path, caller))
      out.callers_by_file[file_path].push_back(caller);
    else
      unknown.insert(source);
  }
  if (unknown.empty()) return out;
  auto rows = read_rows("?[source, file_path, caller] := is_in(source, $ids), *code_node{id: source, file_path, name: caller}",
                        {{"ids", bound_texts(unknown)}});
  if (!rows) return std::unexpected(rows.error());
  // (One row per caller: the head holds its id.)
  for (const Row& row : *rows)
    if (row.size() >= 3 && row[1].is_string() && row[2].is_string())
      out.callers_by_file[row[1].as_string()].push_back(row[2].as_string());
  return out;
}

base::Result<CallersBeingLinked> DatalogStore::callers_being_linked(std::string_view name) {
  auto due = due_callers_named(name);
  if (!due) return std::unexpected(due.error());
  return callers_being_linked_of(*due, {});
}

base::Result<CallersBeingLinked> DatalogStore::named_callers_being_linked(std::string_view name) {
  CallersBeingLinked out;
  if (name.empty()) return out;
  auto every = every_caller_due();
  if (!every) return std::unexpected(every.error());
  if (*every) {
    out.every_caller = true;
    return out;
  }
  auto rows = read_rows(
      "?[id, file_path] := *code_node{id, name, file_path}, name = $name, *code_link_due{source: id, link: 'calls'}",
      {{"name", Value(std::string(name))}});
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : *rows)
    if (row.size() >= 2 && row[1].is_string()) out.callers_by_file[row[1].as_string()].emplace_back(name);
  return out;
}

base::Result<std::set<std::string>> DatalogStore::macros_reaching(const std::set<std::string>& names) {
  return macro_callers_->macros_calling(names, [&](const std::function<void(std::string_view)>& text) -> base::Status {
    const edit_trace::SpanScope read_once("marks: every C file's macros read");
    // Every file's node is named by its path: the index on names lists
    // them, and each is one key read; asking for the FILE kind would pass
    // over every node of the graph (the kind is in no index).
    auto rows = read_rows(
        "?[text] := *code_node{name, id}, starts_with(name, './'), *code_node{id, node_type, return_type: text}, "
        "node_type = 'FILE', str_includes(text, '#body')");
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (!row.empty() && row[0].is_string()) text(row[0].as_string());
    return {};
  });
}

bool DatalogStore::macro_callers_read() const { return macro_callers_->read(); }

base::Status DatalogStore::read_macro_callers() {
  auto read = macros_reaching({});
  if (!read) return std::unexpected(read.error());
  return {};
}

base::Status DatalogStore::mark_users_due(const std::set<std::string>& call_names,
                                          const std::set<std::string>& type_names) {
  auto sources_of = [&](const std::string& script, const std::set<std::string>& values) -> base::Result<std::set<std::string>> {
    std::set<std::string> sources;
    if (values.empty()) return sources;
    auto rows = read_rows(script, {{"values", bound_texts(values)}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (!row.empty() && row[0].is_string()) sources.insert(row[0].as_string());
    return sources;
  };
  // A C call of a macro whose body reaches a touched name is recorded
  // under the macro's name: those macros' callers are the name's too.
  std::optional<edit_trace::SpanScope> traced(std::in_place, "marks: macros reaching the names");
  std::set<std::string> reached_through_macros;
  if (!call_names.empty()) {
    auto every = every_caller_due();
    if (!every) return std::unexpected(every.error());
    if (!*every) {
      auto macros = macros_reaching(call_names);
      if (!macros) return std::unexpected(macros.error());
      for (const std::string& macro : *macros) add_callee_names(reached_through_macros, macro);
    }
  }
  const std::set<std::string>* names = &call_names;
  if (!reached_through_macros.empty()) {
    reached_through_macros.insert(call_names.begin(), call_names.end());
    names = &reached_through_macros;
  }
  traced.emplace("marks: callers of the names read");
  auto callers = sources_of("?[source] := *code_call_site{source, name}, is_in(name, $values)", *names);
  if (!callers) return std::unexpected(callers.error());
  traced.emplace("marks: callers of the names marked");
  if (auto status = mark_due(LinkKind::Calls, *callers); !status) return status;
  traced.emplace("marks: heirs of the types");
  std::set<std::string> placeholders;
  for (const std::string& name : type_names) add_placeholders(placeholders, name);
  auto heirs = sources_of(
      "?[source] := *code_edge{source, target, relation}, is_in(target, $values), "
      "(relation = 'EXTENDS' or relation = 'IMPLEMENTS')",
      placeholders);
  if (!heirs) return std::unexpected(heirs.error());
  if (auto status = mark_due(LinkKind::Bases, *heirs); !status) return status;
  // What a method of an heir calls through its hierarchy (`super.draw()`,
  // `this.area()`) ends where the hierarchy says: a base that comes, goes
  // or changes its own bases moves those calls in every class below it,
  // however deep, though none of their names was touched.
  std::set<std::string> below = *heirs;
  // The classes linked to a touched type already (their links stay when
  // the type's node is written over in place) are below it too.
  auto touched_types = sources_of(fmt::format("?[id] := is_in(name, $values), *code_node{{id, name, node_type}}, "
                                              "is_in(node_type, [{}, 'ENUM', 'TYPE'])",
                                              base_type_list()),
                                  type_names);
  if (!touched_types) return std::unexpected(touched_types.error());
  std::set<std::string> first_round = *heirs;
  first_round.insert(touched_types->begin(), touched_types->end());
  for (std::set<std::string> round = std::move(first_round); !round.empty();) {
    auto next = sources_of(
        "?[source] := *code_edge{source, target, relation}, is_in(target, $values), "
        "(relation = 'EXTENDS' or relation = 'IMPLEMENTS')",
        round);
    if (!next) return std::unexpected(next.error());
    round.clear();
    for (const std::string& source : *next)
      if (below.insert(source).second) round.insert(source);
  }
  // (No class below a touched type: nothing to read. Each edit that adds a
  // function and no type came here with none, and paid the statement.)
  if (below.empty()) return {};
  auto methods = read_rows("?[target] := *code_edge{source, target, relation}, is_in(source, $values), "
                           "relation = 'HAS_METHOD', *code_call_site{source: target}",
                           {{"values", bound_texts(below)}});
  if (!methods) return std::unexpected(methods.error());
  std::set<std::string> hierarchy_callers = first_texts(*methods);
  return mark_due(LinkKind::Calls, hierarchy_callers);
}

base::Status DatalogStore::mark_callers_in_files_due(const std::set<std::string>& files) {
  if (files.empty()) return {};
  auto callers = read_rows(
      "?[source] := is_in(file_path, $files), *code_node{id: source, file_path}, *code_call_site{source}",
      {{"files", bound_texts(files)}});
  if (!callers) return std::unexpected(callers.error());
  std::set<std::string> sources = first_texts(*callers);
  return mark_due(LinkKind::Calls, sources);
}

base::Status DatalogStore::mark_heirs_in_files_due(const std::set<std::string>& files) {
  if (files.empty()) return {};
  auto heirs = read_rows(
      "?[source] := is_in(file_path, $files), *code_node{id: source, file_path}, *code_edge{source, relation}, "
      "(relation = 'EXTENDS' or relation = 'IMPLEMENTS')",
      {{"files", bound_texts(files)}});
  if (!heirs) return std::unexpected(heirs.error());
  std::set<std::string> sources = first_texts(*heirs);
  return mark_due(LinkKind::Bases, sources);
}

base::Status DatalogStore::mark_includers_due(std::string_view file_path, bool itself) {
  std::set<std::string> files;
  if (itself) files.emplace(file_path);
  if (parser::is_c_header_path(file_path)) {
    // The C includes by the file name their text ends with, taken in as
    // the walk up the includers reaches each name: through the index of
    // include texts by file name, only the includes that may name a header
    // of the round are read. Reading every include node here (hundreds of
    // thousands on the Linux tree) held the writer at each such write. A
    // store without that index (until it is built) reads them all at once.
    struct Include {
      std::string id, module;
      bool quoted = false;
    };
    std::map<std::string, std::vector<Include>, std::less<>> by_file_name;
    std::map<std::string, std::string> source_includes;  // import id -> its text, of a `.c` it names
    std::set<std::string> taken_in;                      // the include ids in `by_file_name`
    auto take_in = [&](const std::string& id, const std::string& text) {
      if (!taken_in.insert(id).second) return;
      for (parser::ImportBinding& binding : parser::import_bindings(parser::Language::C, text)) {
        if (binding.quoted && binding.module.ends_with(".c")) source_includes.emplace(id, text);
        std::string name(parser::file_name_of(binding.module));
        by_file_name[name].push_back({id, std::move(binding.module), binding.quoted});
      }
    };
    // Where the includes come from: the index, or (a store without it) one
    // read of them all at the first call.
    enum class Reading { Unasked, ByIndex, AllRead } reading = Reading::Unasked;
    std::set<std::string> names_asked;
    // Takes in the includes that may name a file of `names` (with
    // `sources`, also those naming a `.c`).
    auto take_in_naming = [&](const std::set<std::string>& names, bool sources) -> base::Status {
      if (reading == Reading::AllRead) return {};
      std::vector<std::string> fresh;
      for (const std::string& name : names)
        if (names_asked.insert(name).second) fresh.push_back(name);
      if (datalog::Database* database = engine_->database()) {
        if (reading == Reading::ByIndex && fresh.empty() && !sources) return {};
        auto found = database->includes_naming("code_node", fresh, sources);
        if (!found) return std::unexpected(found.error());
        if (*found) {
          reading = Reading::ByIndex;
          for (const datalog::Database::IncludeText& include : **found)
            if (include.kind == "IMPORT") take_in(include.id, include.text);
          return {};
        }
      }
      auto includes = read_rows(
          "?[id, name] := *code_node{id, name, node_type}, starts_with(id, 'import_#'), node_type = 'IMPORT'", {});
      if (!includes) return std::unexpected(includes.error());
      for (const Row& row : *includes)
        if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) take_in(row[0].as_string(), row[1].as_string());
      reading = Reading::AllRead;
      return {};
    };
    // The files holding the includes keyed in `by_id`: (include id, file).
    auto files_holding = [&](const auto& by_id) {
      std::set<std::string> ids;
      for (const auto& [id, value] : by_id) ids.insert(id);
      return read_rows(
          "?[target, file_path] := is_in(target, $ids), *code_edge{source, target, relation}, relation = 'IMPORTS', "
          "*code_node{id: source, file_path}",
          {{"ids", bound_texts(ids)}});
    };
    std::set<std::string> reached = {std::string(file_path)};
    std::vector<std::string> round = {std::string(file_path)};
    while (!round.empty()) {
      // The includes whose text may name a header of this round.
      std::set<std::string> names;
      for (const std::string& header : round) names.emplace(parser::file_name_of(header));
      if (auto status = take_in_naming(names, false); !status) return status;
      std::map<std::string, std::vector<const Include*>> wanted;
      for (const std::string& header : round)
        if (auto named = by_file_name.find(parser::file_name_of(header)); named != by_file_name.end())
          for (const Include& include : named->second) wanted[include.id].push_back(&include);
      std::vector<std::string> headers = std::move(round);
      round.clear();
      if (wanted.empty()) break;
      auto includers = files_holding(wanted);
      if (!includers) return std::unexpected(includers.error());
      for (const Row& row : *includers) {
        if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
        const std::string& includer = row[1].as_string();
        if (reached.contains(includer)) continue;
        // The include names one of the headers as the resolver would find
        // it from this includer (or a same-named one of another folder,
        // which only marks a few callers more).
        bool names_one = false;
        for (const Include* include : wanted[row[0].as_string()]) {
          parser::ModulePaths paths = parser::module_paths(parser::Language::C, include->module, includer, include->quoted);
          // `<asm/x.h>` of an arch without one is asm-generic's x.h.
          const std::string generic = include->module.starts_with("asm/")
                                          ? "./include/asm-generic/" + include->module.substr(4) : std::string();
          for (const std::string& header : headers)
            names_one = names_one || parser::in_module(paths, header) || header == generic;
        }
        if (!names_one) continue;
        reached.insert(includer);
        files.insert(includer);
        if (parser::is_c_header_path(includer)) round.push_back(includer);
      }
    }
    // A source reached includes sources of its folder (`#include "rt.c"`)
    // that see the header through it.
    const bool source_reached =
        std::any_of(reached.begin(), reached.end(), [](const std::string& path) { return !parser::is_c_header_path(path); });
    if (source_reached)
      if (auto status = take_in_naming({}, true); !status) return status;
    if (source_reached && !source_includes.empty()) {
      auto holders = files_holding(source_includes);
      if (!holders) return std::unexpected(holders.error());
      for (const Row& row : *holders) {
        if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
        const std::string& holder = row[1].as_string();
        if (!reached.contains(holder) || parser::is_c_header_path(holder)) continue;
        for (std::string& source : parser::c_included_sources(holder, source_includes[row[0].as_string()]))
          files.insert(std::move(source));
      }
    }
  }
  if (auto status = mark_callers_in_files_due(files); !status) return status;
  // (The file's own names, where it is a source whose includes changed,
  // its write has touched already.)
  files.erase(std::string(file_path));
  return mark_sight_changed(files);
}

base::Status DatalogStore::mark_included_headers_due(std::string_view includer,
                                                    const std::set<std::string>& include_texts) {
  const bool header_includer = parser::is_c_header_path(includer);
  struct Wanted {
    parser::ModulePaths paths;
    std::string generic;
  };
  std::vector<Wanted> wanted;
  for (const std::string& text : include_texts)
    for (parser::ImportBinding& binding : parser::import_bindings(parser::Language::C, text)) {
      if (binding.module.ends_with(".c")) continue;
      // (A source's headers of its own folder are included by quotes.)
      if (!binding.quoted && !header_includer) continue;
      // `<asm/x.h>` of an arch without one is asm-generic's x.h.
      std::string generic = binding.module.starts_with("asm/") ? "./include/asm-generic/" + binding.module.substr(4)
                                                               : std::string();
      wanted.push_back({parser::module_paths(parser::Language::C, binding.module, includer, binding.quoted),
                        std::move(generic)});
    }
  if (wanted.empty()) return {};
  // Every file by its node's name, a path, from the index on names (the
  // kind is in no index: asking for FILE nodes would read them all). A
  // source's headers are those of its own folder, the names under that
  // folder's path: reading every path instead (56,000 on the Linux tree)
  // held the writer 35-65 ms whenever a .c file's includes changed.
  const std::string_view folder = parser::folder_of(includer);
  const std::string prefix(header_includer || folder.empty() ? std::string_view("./") : folder);
  auto rows = read_rows("?[name, id] := *code_node{name, id}, starts_with(name, $prefix)", {{"prefix", Value(prefix)}});
  if (!rows) return std::unexpected(rows.error());
  std::set<std::string> files;
  for (const Row& row : *rows) {
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
    const std::string& path = row[0].as_string();
    if (path == includer || !parser::is_c_header_path(path) || !graph::is_file_node_id(row[1].as_string(), path))
      continue;
    // A source lends its sight to the headers of its own folder only.
    if (!header_includer && parser::folder_of(path) != folder) continue;
    for (const Wanted& one : wanted)
      if (parser::in_module(one.paths, path) || path == one.generic) {
        files.insert(path);
        break;
      }
  }
  return mark_callers_in_files_due(files);
}

base::Status DatalogStore::mark_sight_changed(const std::set<std::string>& files) {
  std::vector<Row> rows;
  const std::string mark = base::new_uuid_v4();
  for (const std::string& file : files)
    if (parser::language_of_path(file) == parser::Language::C && !parser::is_c_header_path(file))
      rows.push_back({file, std::string(kSightLink), mark});
  if (rows.empty()) return {};
  return import_rows("code_link_due", {"source", "link", "mark"}, rows);
}

base::Status DatalogStore::relink_callers_of_changed_sights() {
  auto marked = read_rows("?[source, mark] := *code_link_due{source, link, mark}, link = $link",
                          {{"link", Value(std::string(kSightLink))}});
  if (!marked) return std::unexpected(marked.error());
  if (marked->empty()) return {};
  std::set<std::string> sources = first_texts(*marked);
  // While every caller is due the whole run relinks them all, and the flag
  // stays until that run lands: the notes are done with. (That run follows
  // a load into an empty graph, whose indexes may be missing still, where
  // the read below would pass over every node for each name.)
  auto flag = read_due(LinkKind::Calls, &sources);
  if (!flag) return std::unexpected(flag.error());
  if (flag->all) {
    std::vector<Row> done;
    for (const std::string& source : sources) done.push_back({Value(source), Value(std::string(kSightLink))});
    return import_rows("-code_link_due", {"source", "link"}, done);
  }
  // Only the names a header also holds a `static` function of are
  // concerned: every other choice between candidates hangs on what the
  // caller sees, which the includers' own marks cover. Read beside the
  // writer: a source whose sight changes again meanwhile is marked anew
  // and stays for the next run.
  auto defined = read_rows(
      "?[name, signature, header, header_signature] := is_in(file_path, $files), "
      "*code_node{file_path, name, node_type: 'FUNCTION', signature}, "
      "*code_node{name, file_path: header, node_type: 'FUNCTION', signature: header_signature}, "
      "str_includes(header_signature, 'static')",
      {{"files", bound_texts(sources)}});
  if (!defined) return std::unexpected(defined.error());
  std::set<std::string> names;
  for (const Row& row : *defined) {
    if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string() || !row[3].is_string())
      continue;
    // A source's `static` function is no other file's target, whatever
    // the source sees.
    const std::string& name = row[0].as_string();
    if (parser::is_c_header_path(row[2].as_string()) && call_targets::is_static_signature(row[3].as_string(), name) &&
        !call_targets::is_static_signature(row[1].as_string(), name))
      add_callee_names(names, name);
  }
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  if (auto status = mark_users_due(names, {}); !status) return status;
  auto now = read_rows("?[source, mark] := is_in(source, $ids), *code_link_due{source, link, mark}, link = $link",
                       {{"link", Value(std::string(kSightLink))}, {"ids", bound_texts(sources)}});
  if (!now) return std::unexpected(now.error());
  std::map<std::string, std::string> read;
  for (const Row& row : *marked)
    if (row.size() >= 2 && row[0].is_string()) read.emplace(row[0].as_string(), text_or_empty(row[1]));
  std::vector<Row> done;
  for (const Row& row : *now)
    if (row.size() >= 2 && row[0].is_string())
      if (auto was = read.find(row[0].as_string()); was != read.end() && was->second == text_or_empty(row[1]))
        done.push_back({row[0], Value(std::string(kSightLink))});
  if (!done.empty())
    if (auto status = import_rows("-code_link_due", {"source", "link"}, done); !status) return status;
  return scope ? scope->commit() : base::Status{};
}

base::Status DatalogStore::mark_source_includers_due(std::string_view source) {
  const std::string name(parser::file_name_of(source));
  std::map<std::string, std::string> texts;  // include id -> its text
  bool listed = false;
  if (datalog::Database* database = engine_->database()) {
    auto found = database->includes_naming("code_node", {name}, true);
    if (!found) return std::unexpected(found.error());
    if (*found) {
      listed = true;
      for (const datalog::Database::IncludeText& include : **found)
        if (include.kind == "IMPORT") texts.emplace(include.id, include.text);
    }
  }
  if (!listed) {
    // (A store without the index of include texts reads them all.)
    auto includes = read_rows(
        "?[id, name] := *code_node{id, name, node_type}, starts_with(id, 'import_#'), node_type = 'IMPORT', "
        "str_includes(name, $name)",
        {{"name", Value(name)}});
    if (!includes) return std::unexpected(includes.error());
    for (const Row& row : *includes)
      if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) texts.emplace(row[0].as_string(), row[1].as_string());
  }
  std::erase_if(texts, [&](const auto& entry) { return entry.second.find(name) == std::string::npos; });
  if (texts.empty()) return {};
  std::set<std::string> ids;
  for (const auto& [id, text] : texts) ids.insert(id);
  auto holders = read_rows(
      "?[target, file_path] := is_in(target, $ids), *code_edge{source, target, relation}, relation = 'IMPORTS', "
      "*code_node{id: source, file_path}",
      {{"ids", bound_texts(ids)}});
  if (!holders) return std::unexpected(holders.error());
  std::set<std::string> includers;
  for (const Row& row : *holders) {
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
    const std::string& holder = row[1].as_string();
    if (holder == source || parser::is_c_header_path(holder)) continue;
    for (const std::string& included : parser::c_included_sources(holder, texts[row[0].as_string()]))
      if (included == source) includers.insert(holder);
  }
  if (includers.empty()) return {};
  if (auto status = mark_callers_in_files_due(includers); !status) return status;
  return mark_sight_changed(includers);
}

base::Result<std::set<std::string>> DatalogStore::sources_included_by(std::string_view includer,
                                                                     const std::set<std::string>& include_ids) {
  std::set<std::string> sources;
  if (include_ids.empty()) return sources;
  auto texts = read_rows("?[id, name] := is_in(id, $ids), *code_node{id, name}", {{"ids", bound_texts(include_ids)}});
  if (!texts) return std::unexpected(texts.error());
  for (const Row& row : *texts)
    if (row.size() >= 2 && row[1].is_string())
      for (std::string& source : parser::c_included_sources(includer, row[1].as_string())) sources.insert(std::move(source));
  return sources;
}

base::Result<std::set<std::string>> DatalogStore::method_names_above(const std::set<std::string>& base_names) {
  // Bases are linked by name (an edge's target is the name's placeholder
  // until a type of the name exists), so the walk goes from names to the
  // types of those names and on to the names of their bases. A hierarchy
  // is a few levels deep; the bound only stops a pathological chain.
  constexpr int kMostLevels = 64;
  std::set<std::string> seen_names, frontier, types;
  auto reach = [&](const std::string& name) {
    // `posixbase.PosixReactorBase`, `ns::Base`: the type's own name.
    const std::size_t cut = name.find_last_of(".:");
    std::string own = cut == std::string::npos ? name : name.substr(cut + 1);
    if (!own.empty() && seen_names.insert(own).second) frontier.insert(std::move(own));
  };
  for (const std::string& name : base_names) reach(name);
  for (int level = 0; level < kMostLevels && !frontier.empty(); ++level) {
    auto named = read_rows(
        fmt::format("?[id] := is_in(name, $names), *code_node{{id, name, node_type}}, is_in(node_type, [{}])",
                    base_type_list()),
        {{"names", bound_texts(frontier)}});
    if (!named) return std::unexpected(named.error());
    std::set<std::string> level_types;
    for (const Row& row : *named)
      if (!row.empty() && row[0].is_string() && types.insert(row[0].as_string()).second)
        level_types.insert(row[0].as_string());
    frontier.clear();
    if (level_types.empty()) break;
    auto bases = read_rows(
        "?[base] := is_in(source, $ids), *code_edge{source, relation, target_name: base}, "
        "is_in(relation, ['EXTENDS', 'IMPLEMENTS'])",
        {{"ids", bound_texts(level_types)}});
    if (!bases) return std::unexpected(bases.error());
    for (const Row& row : *bases)
      if (!row.empty() && row[0].is_string()) reach(row[0].as_string());
  }
  std::set<std::string> names;
  if (types.empty()) return names;
  auto methods = read_rows(
      "?[name] := is_in(source, $ids), *code_edge{source, target, relation: 'HAS_METHOD'}, *code_node{id: target, name}",
      {{"ids", bound_texts(types)}});
  if (!methods) return std::unexpected(methods.error());
  for (const Row& row : *methods)
    if (!row.empty() && row[0].is_string()) add_callee_names(names, row[0].as_string());
  return names;
}

namespace {

// The rules reading the (text, importer) of every import that a file of
// `family` may hold, one rule per range of import ids. A Python import's
// text begins with `from` or `import`. A script's can be anything (a
// `require`d path), but never a C or C++ `#include`, which are most import
// edges of a mixed tree.
std::string imports_of_family_script(std::string_view family) {
  const std::vector<std::string_view> ranges =
      family == "py" ? std::vector<std::string_view>{"starts_with(target, 'import_from')",
                                                     "starts_with(target, 'import_import')"}
                     : std::vector<std::string_view>{"target >= 'import_', target < 'import_#include'",
                                                     "target >= 'import_#includf', target < 'import`'"};
  std::string script;
  for (std::string_view range : ranges)
    script += fmt::format(
        "?[text, file_path] := *code_edge{{source, target, relation}}, relation = 'IMPORTS', {}, "
        "*code_node{{id: target, name: text}}, *code_node{{id: source, file_path}}\n",
        range);
  return script;
}

}  // namespace

base::Status DatalogStore::mark_importers_due(std::string_view file_path) {
  // C and C++ files follow their includes (mark_includers_due); the
  // module languages follow imports.
  const std::optional<std::string_view> family = parser::language_family(file_path);
  if (family != "py" && family != "js") return {};
  // Only the imports of the file's own family can name it, and an import
  // node's id is "import_" and its text: each family's imports are read by
  // a range of ids on the edges' target index. Reading every import edge
  // read every #include of a large C tree (a second and a half of Linux's,
  // with the writer held) for one Python file.
  auto imports = read_rows(imports_of_family_script(*family), {});
  if (!imports) return std::unexpected(imports.error());
  struct Import {
    std::string importer;
    parser::ModulePaths paths;
  };
  std::vector<Import> candidates;
  for (const Row& row : *imports) {
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
    const std::string& importer = row[1].as_string();
    if (parser::language_family(importer) != family) continue;
    const parser::Language language = parser::language_of_path(importer);
    for (const parser::ImportBinding& binding : parser::import_bindings(language, row[0].as_string())) {
      parser::ModulePaths paths = parser::module_paths(language, binding.module, importer, binding.quoted);
      if (!paths.empty()) candidates.push_back({importer, std::move(paths)});
      // Python's `from pkg import log` imports the module pkg.log when
      // there is one, and what the file calls through it follows that file.
      const std::string sub = parser::python_submodule(language, binding);
      if (sub.empty()) continue;
      parser::ModulePaths module = parser::module_paths(language, sub, importer, binding.quoted);
      if (!module.empty()) candidates.push_back({importer, std::move(module)});
    }
  }
  // Up the importers, a few files deep: a re-export chain longer than that
  // is rare, and each round only marks callers more.
  constexpr int kRounds = 8;
  std::set<std::string> reached = {std::string(file_path)};
  std::set<std::string> files;
  std::vector<std::string> round = {std::string(file_path)};
  for (int depth = 0; depth < kRounds && !round.empty(); ++depth) {
    std::vector<std::string> next;
    for (const Import& import : candidates) {
      if (reached.contains(import.importer)) continue;
      // (A `.pyi` stub stands for its module's `.py`: a variable only the
      // stub declares is read through it by the module's importers.)
      const auto imports_file = [&](const std::string& file) {
        return parser::in_module(import.paths, file) ||
               (parser::is_python_stub_path(file) &&
                parser::in_module(import.paths, std::string_view(file).substr(0, file.size() - 1)));
      };
      if (!std::ranges::any_of(round, imports_file)) continue;
      reached.insert(import.importer);
      files.insert(import.importer);
      next.push_back(import.importer);
    }
    round = std::move(next);
  }
  // A base the importer takes through this file's imports moves with them.
  if (auto status = mark_heirs_in_files_due(files); !status) return status;
  return mark_callers_in_files_due(files);
}

base::Status DatalogStore::mark_field_users_due() {
  auto flag = read_rows("?[value] := *cg_meta{key, value}, key = $key", {{"key", Value(all_due_key(true))}});
  if (!flag) return std::unexpected(flag.error());
  if (!flag->empty() && !flag->front().empty()) {
    std::int64_t value = value_as_i64(flag->front()[0]).value_or(0);
    if (value == kAllDue || value == kAllDueNoneStored) return {};
  }
  const std::string mark(parser::field_route_mark());
  // Through the index of the calls whose evidence holds a field route: the
  // whole table of recorded calls was read here at each such write, with
  // the writer held. A store without that index (until it is built) reads
  // the table.
  if (datalog::Database* database = engine_->database()) {
    auto keys = database->keys_marked("code_call_site", "evidence", mark);
    if (!keys) return std::unexpected(keys.error());
    if (*keys) {
      std::set<std::string> sources((*keys)->begin(), (*keys)->end());
      return mark_due(LinkKind::Calls, sources);
    }
  }
  auto rows = read_rows("?[source] := *code_call_site{source, evidence}, str_includes(evidence, $mark)",
                        {{"mark", Value(mark)}});
  if (!rows) return std::unexpected(rows.error());
  std::set<std::string> sources = first_texts(*rows);
  return mark_due(LinkKind::Calls, sources);
}

base::Result<DatalogStore::DueLinks> DatalogStore::read_due(LinkKind kind, const std::set<std::string>* only) {
  const bool calls = kind == LinkKind::Calls;
  DueLinks due;
  auto flag = read_rows("?[value, str_value] := *cg_meta{key, value, str_value}, key = $key",
                        {{"key", Value(all_due_key(calls))}});
  if (!flag) return std::unexpected(flag.error());
  if (!flag->empty() && flag->front().size() >= 2) {
    std::int64_t value = value_as_i64(flag->front()[0]).value_or(0);
    due.all = value == kAllDue || value == kAllDueNoneStored;
    due.none_stored = value == kAllDueNoneStored;
    due.all_mark = text_or_empty(flag->front()[1]);
  }
  if (only != nullptr && only->empty()) return due;
  // A group's settling reads its own sources' marks, by the key: reading
  // every due mark at each group of a large run read them all once a group.
  auto rows = only != nullptr
                  ? read_rows("?[source, mark] := is_in(source, $ids), *code_link_due{source, link, mark}, link = $link",
                              {{"link", Value(std::string(link_word(calls)))}, {"ids", bound_texts(*only)}})
                  : read_rows("?[source, mark] := *code_link_due{source, link, mark}, link = $link",
                              {{"link", Value(std::string(link_word(calls)))}});
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string()) due.sources.emplace(row[0].as_string(), text_or_empty(row[1]));
  return due;
}

namespace {

// The first call of a (caller, callee) pair is the one whose line the link
// keeps: the earliest, whatever order the rows came in (calls of one line
// told apart by their evidence, so that every run reads them in one order).
void sort_by_caller_and_line(std::vector<PendingCall>& calls) {
  std::sort(calls.begin(), calls.end(), [](const PendingCall& a, const PendingCall& b) {
    return std::tie(a.source, a.call_line, a.callee, a.super_base, a.evidence) <
           std::tie(b.source, b.call_line, b.callee, b.super_base, b.evidence);
  });
}

// The texts the calls read in one go share: a caller's calls its id (the
// rows come by caller: 3.25M calls of about 700k callers on the Linux
// tree), and the calls of one name, or that say the same of their callee,
// that text (the names and evidence of a whole tree repeat a lot).
struct SharedCallTexts {
  base::SharedText last_source;
  // Keyed by views of their values.
  std::unordered_map<std::string_view, base::SharedText> names, evidence;

  const base::SharedText& source(std::string_view text) {
    if (last_source != text) last_source = base::SharedText(text);
    return last_source;
  }
  static base::SharedText one_of(std::unordered_map<std::string_view, base::SharedText>& made, std::string_view text) {
    if (text.empty()) return {};
    if (auto known = made.find(text); known != made.end()) return known->second;
    base::SharedText fresh(text);
    made.emplace(fresh.view(), fresh);
    return fresh;
  }
};

void add_pending_call(std::vector<PendingCall>& calls, SharedCallTexts& shared, std::optional<std::string_view> source,
                      std::optional<std::string_view> callee, std::optional<std::int64_t> line,
                      std::optional<std::string_view> super_base, std::optional<std::string_view> evidence,
                      std::optional<std::string_view> later_lines) {
  if (!source || !callee) return;
  calls.push_back(PendingCall{shared.source(*source), SharedCallTexts::one_of(shared.names, parser::short_callee_name(*callee)),
                              line.value_or(0), base::SharedText(super_base.value_or("")),
                              SharedCallTexts::one_of(shared.evidence, evidence.value_or("")),
                              parser::decode_later_lines(later_lines.value_or(""))});
}

}  // namespace

base::Result<std::vector<PendingCall>> DatalogStore::due_calls(const DueLinks& due) {
  if (!due.all) {
    std::set<std::string> sources;
    for (const auto& [source, mark] : due.sources) sources.insert(source);
    return recorded_calls_of(sources);
  }
  std::vector<PendingCall> calls;
  SharedCallTexts shared;
  auto scanned = scan_cells("code_call_site", {"source", "callee", "call_line", "super_base", "evidence", "later_lines"},
                            [&](datalog::Database::ScannedCells cells) {
                              std::optional<std::int64_t> line;
                              if (cells[2].value.is_int()) line = cells[2].value.as_int();
                              add_pending_call(calls, shared, cells[0].text, cells[1].text, line, cells[3].text,
                                               cells[4].text, cells[5].text);
                            });
  if (!scanned) return std::unexpected(scanned.error());
  // Grown by doubling, the array holds up to twice the calls' room through
  // the whole matching that follows (4.2M places for 3.25M calls on the
  // Linux tree, 0.13 GB unused): moved once into an exact one instead.
  calls.shrink_to_fit();
  sort_by_caller_and_line(calls);
  return calls;
}

base::Result<std::vector<PendingCall>> DatalogStore::recorded_calls_of(const std::set<std::string>& sources) {
  std::vector<PendingCall> calls;
  if (sources.empty()) return calls;
  auto rows = read_rows(
      "?[source, callee, call_line, super_base, evidence, later_lines] := *code_call_site{source, callee, "
      "call_line, super_base, evidence, later_lines}, is_in(source, $ids)",
      {{"ids", bound_texts(sources)}});
  if (!rows) return std::unexpected(rows.error());
  calls.reserve(rows->size());
  SharedCallTexts shared;
  for (Row& row : *rows) {
    if (row.size() < 6 || !row[0].is_string() || !row[1].is_string()) continue;
    std::optional<std::string_view> super_base, evidence, later_lines;
    if (row[3].is_string()) super_base = row[3].as_string();
    if (row[4].is_string()) evidence = row[4].as_string();
    if (row[5].is_string()) later_lines = row[5].as_string();
    add_pending_call(calls, shared, row[0].as_string(), row[1].as_string(), value_as_i64(row[2]), super_base,
                     evidence, later_lines);
  }
  sort_by_caller_and_line(calls);
  return calls;
}

base::Result<std::vector<PendingInheritance>> DatalogStore::due_bases(const DueLinks& due) {
  std::set<std::string> sources;
  for (const auto& [source, mark] : due.sources) sources.insert(source);
  if (!due.all && sources.empty()) return std::vector<PendingInheritance>{};
  auto rows = due.all ? read_rows("?[source, target, relation, target_name] := *code_edge{source, target, relation, "
                                  "target_name}, (relation = 'EXTENDS' or relation = 'IMPLEMENTS')",
                                  {})
                      : read_rows("?[source, target, relation, target_name] := *code_edge{source, target, relation, "
                                  "target_name}, is_in(source, $ids), (relation = 'EXTENDS' or relation = 'IMPLEMENTS')",
                                  {{"ids", bound_texts(sources)}});
  if (!rows) return std::unexpected(rows.error());
  std::vector<PendingInheritance> links;
  for (const Row& row : *rows) {
    if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string()) continue;
    parser::CodeEdge edge;
    edge.source = row[0].as_string();
    edge.target = row[1].as_string();
    edge.relation = row[2].as_string() == "EXTENDS" ? parser::EdgeRelation::Extends : parser::EdgeRelation::Implements;
    if (row[3].is_string() && !row[3].as_string().empty()) edge.target_name = row[3].as_string();
    if (auto link = pending_inheritance_of(edge)) links.push_back(std::move(*link));
  }
  std::sort(links.begin(), links.end(), [](const PendingInheritance& a, const PendingInheritance& b) {
    return std::tie(a.source, a.name, a.relation) < std::tie(b.source, b.name, b.relation);
  });
  return links;
}

base::Result<DatalogStore::SettledLinks> DatalogStore::settle_due(LinkKind kind, const DueLinks& due) {
  std::set<std::string> read_sources;
  if (!due.all)
    for (const auto& [source, mark] : due.sources) read_sources.insert(source);
  auto now = read_due(kind, due.all ? nullptr : &read_sources);
  if (!now) return std::unexpected(now.error());
  SettledLinks settled;
  std::vector<Row> done;
  const std::string link(link_word(kind == LinkKind::Calls));
  if (due.all) {
    // Marked again meanwhile: the next run relinks every source instead.
    if (!now->all || now->all_mark != due.all_mark) return settled;
    settled.all = true;
    settled.none_stored = due.none_stored;
    for (const auto& [source, mark] : now->sources) {
      auto read = due.sources.find(source);
      if (read != due.sources.end() && read->second == mark) done.push_back({source, link});
      else settled.skipped.insert(source);
    }
    if (auto cleared = import_rows("-cg_meta", {"key"}, {{all_due_key(kind == LinkKind::Calls)}}); !cleared)
      return std::unexpected(cleared.error());
  } else {
    for (const auto& [source, mark] : due.sources) {
      auto current = now->sources.find(source);
      if (current == now->sources.end() || current->second != mark) continue;
      settled.sources.insert(source);
      done.push_back({source, link});
    }
  }
  if (!done.empty())
    if (auto status = import_rows("-code_link_due", {"source", "link"}, done); !status) return std::unexpected(status.error());
  return settled;
}

base::Status DatalogStore::remove_links_of(LinkKind kind, const SettledLinks& settled, std::size_t* removed,
                                           std::set<std::pair<std::string, std::string>>* gone_links,
                                           std::vector<Row>* deferred, std::size_t defer_at_most) {
  if (removed) *removed = 0;
  if (settled.all && settled.none_stored) return {};
  if (!settled.all && settled.sources.empty()) return {};
  const bool calls = kind == LinkKind::Calls;
  const std::string_view form = calls ? kCallLinksFrom : kBaseLinksFrom;
  std::string script =
      fmt::format(fmt::runtime(form), settled.all ? "" : "is_in(source, $ids), ", parser::library_base_id(""));
  datalog::Params params;
  if (!settled.all) params.emplace("ids", bound_texts(settled.sources));
  auto rows = read_rows(script, params);
  if (!rows) return std::unexpected(rows.error());
  std::vector<Row> gone;
  for (Row& row : *rows)
    if (row.size() >= 3 && row[0].is_string() && settled.covers(row[0].as_string())) gone.push_back(std::move(row));
  if (calls) {
    // A call on an object nothing types that the resolver gave the
    // caller's own file's method, no other file's being in sight then
    // (own_method): a link within the file, but the resolver's, which a
    // method of the name written into an imported file takes away.
    // Only a link every line of which is such a call's goes: one that a
    // call the file linked itself shares (`this.destroy()` beside
    // `observer.destroy()`) was the file's too, and stays. A relinking of
    // some callers also takes a link within the file every line of which
    // holds a recorded call of the target's name that goes through a Java
    // package (its own, which holds the file): the resolver makes it again
    // if it still holds. Only such calls: a call the linker tied to the
    // file's own method often shares its line with a recorded one of the
    // name on another object (`method.getName() + getName()`), and that
    // link, the linker's, must stay. (A whole run, after a clean index,
    // finds none such to take, and would read every recorded call to look.)
    const bool narrowed = !settled.all;
    auto own = narrowed ? read_rows(std::string(kOwnFileLinksOf), params)
                        : read_rows(fmt::format(fmt::runtime(kOwnMethodLinksFrom), ""), params);
    if (!own) return std::unexpected(own.error());
    auto sites = narrowed ? read_rows(std::string(kRecordedCallsOf), params)
                          : read_rows(fmt::format(fmt::runtime(kOwnMethodSitesOf), ""), params);
    if (!sites) return std::unexpected(sites.error());
    // By caller and the name called: a link of the file's own that shares
    // a line with such a call of another name (`self.files()` in
    // `self.files().joinpath(p).is_file()`) is not the resolver's, which
    // would never make it again.
    std::map<std::pair<std::string, std::string>, std::set<std::int64_t>, std::less<>> guessed_lines;
    // So, in a relinking, is a link within the file that a call through a
    // field made (`loc_->find(v)`, the field declared in a header): the
    // field's declared type, read from another file, chose a method of
    // another class of the caller's file, and a header that retypes the
    // field or goes takes that choice away. Only a link into another class
    // than the caller's: the linker ties a bare call on the same line
    // (`key(it.key())`, `key(m_keys.key())`) to the caller's own class's
    // method, and that link must stay.
    std::map<std::pair<std::string, std::string>, std::set<std::int64_t>, std::less<>> field_lines;
    // The names are exact: Java's are told apart by case (`new
    // StringableObject(x)` beside a method `stringableObject` the linker
    // tied the call after it to).
    for (const Row& row : *sites)
      if (row.size() >= 5 && row[0].is_string() && row[1].is_string() && row[2].is_int() && row[4].is_string()) {
        const parser::CallEvidence evidence = parser::decode_call_evidence(row[1].as_string());
        const bool guessed = evidence.own_method || (narrowed && through_package(evidence));
        if (!guessed && !(narrowed && through_fields(evidence))) continue;
        // The name the resolver looks the call up by (`observer.getCurrentResult`
        // calls getCurrentResult), as the recorded calls are read for it.
        std::set<std::int64_t>& lines =
            (guessed ? guessed_lines : field_lines)[{row[0].as_string(),
                                                     std::string(parser::short_callee_name(row[4].as_string()))}];
        for (std::int64_t line : parser::all_call_lines(row[2].as_int(), row[3].is_string() ? row[3].as_string() : ""))
          lines.insert(line);
      }
    std::set<std::pair<std::string, std::string>> listed;
    for (const Row& row : gone)
      if (row[1].is_string()) listed.emplace(row[0].as_string(), row[1].as_string());
    for (Row& row : *own) {
      if (row.size() < 6 || !row[0].is_string() || !row[1].is_string() || !row[3].is_int() || !row[5].is_string() ||
          !settled.covers(row[0].as_string()))
        continue;
      const std::vector<std::int64_t> linked =
          parser::all_call_lines(row[3].as_int(), row[4].is_string() ? row[4].as_string() : "");
      auto every_line_in = [&](const auto& by_name) {
        return std::ranges::any_of(names_called_by(row[5].as_string()), [&](std::string_view name) {
          auto lines = by_name.find(std::pair(row[0].as_string(), std::string(name)));
          return lines != by_name.end() &&
                 std::ranges::all_of(linked, [&](std::int64_t line) { return lines->second.contains(line); });
        });
      };
      const bool guessed =
          every_line_in(guessed_lines) ||
          (row.size() >= 7 && row[6].is_string() && into_another_class(row[6].as_string(), row[5].as_string()) &&
           every_line_in(field_lines));
      if (!guessed) continue;
      if (!listed.emplace(row[0].as_string(), row[1].as_string()).second) continue;
      row.resize(3);
      gone.push_back(std::move(row));
    }
  }
  if (gone.empty()) return {};
  if (removed) *removed = gone.size();
  if (gone_links)
    for (const Row& row : gone)
      if (row[1].is_string()) gone_links->emplace(row[0].as_string(), row[1].as_string());
  if (deferred != nullptr && gone.size() <= defer_at_most) {
    *deferred = std::move(gone);
    return {};
  }
  return import_rows("-code_edge", {"source", "target", "relation"}, gone);
}

void DatalogStore::warm_links_of(LinkKind kind, const std::set<std::string>& sources,
                                 const std::vector<parser::CodeEdge>& edges) {
  datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory() || sources.empty()) return;
  const std::string_view form = kind == LinkKind::Calls ? kCallLinksFrom : kBaseLinksFrom;
  (void)read_rows(fmt::format(fmt::runtime(form), "is_in(source, $ids), ", parser::library_base_id("")),
                  {{"ids", bound_texts(sources)}});
  std::set<std::string> ends;
  for (const parser::CodeEdge& edge : edges)
    if (sources.contains(edge.source)) {
      ends.insert(edge.source);
      ends.insert(edge.target);
    }
  if (!ends.empty()) (void)read_rows("?[id] := *code_node{id}, is_in(id, $ids)", {{"ids", bound_texts(ends)}});
}

base::Result<std::vector<parser::CodeEdge>> DatalogStore::writable_links(
    std::vector<parser::CodeEdge> edges, const SettledLinks& settled,
    const std::set<std::pair<std::string, std::string>>* going, std::set<std::pair<std::string, std::string>>* held) {
  std::erase_if(edges, [&](const parser::CodeEdge& edge) { return !settled.covers(edge.source); });
  if (edges.empty()) return edges;
  std::set<std::string> ends;
  for (const parser::CodeEdge& edge : edges) {
    ends.insert(edge.source);
    ends.insert(edge.target);
  }
  auto rows = read_rows("?[id, file_path] := *code_node{id, file_path}, is_in(id, $ids)", {{"ids", bound_texts(ends)}});
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, std::string> stored;
  for (const Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) stored.emplace(row[0].as_string(), row[1].as_string());
  std::erase_if(edges, [&](const parser::CodeEdge& edge) {
    // (A base taken from a library ends at no node: parser::library_base_id.)
    const bool library_base = (edge.relation == parser::EdgeRelation::Extends ||
                               edge.relation == parser::EdgeRelation::Implements) &&
                              parser::library_base_name(edge.target);
    return !stored.contains(edge.source) || !(stored.contains(edge.target) || library_base);
  });
  // A link within the file: written over the file's own link of the same
  // ends, it would drop the lines of the calls the file linked itself.
  std::set<std::string> within;
  for (const parser::CodeEdge& edge : edges)
    if (edge.relation == parser::EdgeRelation::Calls && stored[edge.source] == stored[edge.target])
      within.insert(edge.source);
  if (within.empty()) return edges;
  auto linked = read_rows(
      "?[source, target, call_line, later_lines] := *code_edge{source, target, relation, call_line, later_lines}, "
      "is_in(source, $ids), relation = 'CALLS'",
      {{"ids", bound_texts(within)}});
  if (!linked) return std::unexpected(linked.error());
  std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::string>> own;
  for (const Row& row : *linked)
    if (row.size() >= 4 && row[0].is_string() && row[1].is_string() && row[2].is_int() &&
        !(going && going->contains({row[0].as_string(), row[1].as_string()})))
      own[{row[0].as_string(), row[1].as_string()}] = {row[2].as_int(), row[3].is_string() ? row[3].as_string() : ""};
  for (parser::CodeEdge& edge : edges) {
    if (edge.relation != parser::EdgeRelation::Calls) continue;
    auto kept = own.find({edge.source, edge.target});
    if (kept == own.end()) continue;
    if (held) held->insert(kept->first);
    std::vector<std::uint64_t> later;
    for (std::int64_t line : parser::all_call_lines(0, kept->second.second)) later.push_back(static_cast<std::uint64_t>(line));
    parser::merge_call_lines(edge, static_cast<std::uint64_t>(kept->second.first), later);
  }
  return edges;
}

base::Status DatalogStore::drop_links_stored_as_written(
    std::vector<parser::CodeEdge>& edges, const std::map<std::string, std::string>& file_of,
    const std::function<bool(const parser::CodeEdge&)>& may_drop) {
  if (edges.empty()) return {};
  std::set<std::string> sources;
  for (const parser::CodeEdge& edge : edges) sources.insert(edge.source);
  auto rows = read_rows(link_rows_script("source"), {{"ids", bound_texts(sources)}});
  if (!rows) return std::unexpected(rows.error());
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>, const Row*> stored;
  for (const Row& row : *rows)
    if (row.size() == edge_import_headers().size() && row[0].is_string() && row[1].is_string() && row[2].is_string())
      stored.emplace(std::tuple{std::string_view(row[0].as_string()), std::string_view(row[1].as_string()),
                                std::string_view(row[2].as_string())},
                     &row);
  // The row each edge would be written as, by the writer's own cells.
  std::erase_if(edges, [&](const parser::CodeEdge& edge) {
    auto held = stored.find({edge.source, edge.target, parser::edge_relation_name(edge.relation)});
    auto source_file = file_of.find(edge.source);
    auto target_file = file_of.find(edge.target);
    if (held == stored.end() || source_file == file_of.end() || target_file == file_of.end() || !may_drop(edge))
      return false;
    ImportCells cells;
    cells.edge(edge, source_file->second != target_file->second);
    const Row& row = *held->second;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (!(cells.cells()[i].to_value() == row[i])) return false;
    return true;
  });
  return {};
}

base::Status DatalogStore::remove_edges_into(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::set<std::string> unique(ids.begin(), ids.end());
  // A memory note keeps its link to a symbol that went: the note is the
  // user's, and the link holds again when the symbol comes back.
  auto rows = read_rows(
      "?[source, target, relation] := *code_edge{source, target, relation}, is_in(target, $ids), "
      "not *code_node{id: source, node_type: 'MEMORY'}",
      {{"ids", bound_texts(unique)}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return {};
  std::set<std::string> callers, heirs;
  for (const Row& row : *rows) {
    if (row.size() < 3 || !row[0].is_string() || !row[2].is_string()) continue;
    if (row[2].as_string() == "CALLS" || row[2].as_string() == "USES_TYPE") callers.insert(row[0].as_string());
    else if (is_inheritance_relation(row[2].as_string())) heirs.insert(row[0].as_string());
  }
  if (auto status = import_rows("-code_edge", {"source", "target", "relation"}, *rows); !status) return status;
  if (auto status = mark_due(LinkKind::Calls, callers); !status) return status;
  return mark_due(LinkKind::Bases, heirs);
}

base::Status DatalogStore::remove_unreached_sinks(const std::set<std::string>& ids) {
  if (ids.empty()) return {};
  // A sink node of no file stands for the project, only as long as an edge
  // reaches it: a clean index would not make one that nothing reaches.
  auto rows = read_rows("?[id] := *code_node{id, file_path}, is_in(id, $ids), file_path = '', not *code_edge{target: id}",
                        {{"ids", bound_texts(ids)}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return {};
  return import_rows("-code_node", {"id"}, *rows);
}

base::Status DatalogStore::settle_shared_nodes(std::span<const FileCopies> files, bool replacing,
                                               std::set<std::string> ids) {
  static const std::vector<std::string> share_headers = {"id",        "file_path", "name",       "node_type",
                                                         "start_line", "end_line", "start_col",  "end_col",
                                                         "signature", "return_type", "framework_role"};
  std::vector<Row> rows;
  {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    auto line = [](std::uint64_t value) { return Value(static_cast<std::int64_t>(value)); };
    for (const FileCopies& file : files)
      for (const parser::CodeNode* node : file.copies) {
        // The file's first copy of an id is its copy, as the graph of the
        // file alone would show it.
        if (!seen.emplace(node->id, file.file_path).second) continue;
        rows.push_back({node->id, std::string(file.file_path), text_value(node->name), node->node_type,
                        line(node->start_line), line(node->end_line), line(node->start_col), line(node->end_col),
                        text_value(node->signature.value_or("")), text_value(node->return_type.value_or("")),
                        text_value(node->framework_role.value_or(""))});
      }
  }
  std::set<std::string> copied;
  for (const Row& row : rows) copied.insert(row[0].as_string());
  // The whole stored copies whose `column` is one of `values`.
  auto copies_where = [&](std::string_view column, const std::set<std::string>& values) {
    return read_rows(fmt::format("?[id, file_path, name, node_type, start_line, end_line, start_col, end_col, "
                                 "signature, return_type, framework_role] := *code_node_share{{id, file_path, name, "
                                 "node_type, start_line, end_line, start_col, end_col, signature, return_type, "
                                 "framework_role}}, is_in({}, $values)",
                                 column),
                     {{"values", bound_texts(values)}});
  };
  const std::set<std::string> shown_before = ids;
  std::set<std::string> held_before;
  // The files' earlier copies go; their copies now take their place.
  if (replacing && !files.empty()) {
    std::set<std::string> paths;
    for (const FileCopies& file : files) paths.emplace(file.file_path);
    auto earlier = copies_where("file_path", paths);
    if (!earlier) return std::unexpected(earlier.error());
    // Copies as they were, and no node shown with the files that they no
    // longer hold: every node already shows what it should.
    std::set<Row> before(earlier->begin(), earlier->end());
    if (before == std::set<Row>(rows.begin(), rows.end()) &&
        std::ranges::all_of(ids, [&](const std::string& id) { return copied.contains(id); }))
      return {};
    for (const Row& row : *earlier)
      if (!row.empty() && row[0].is_string()) held_before.insert(row[0].as_string());
    ids.insert(held_before.begin(), held_before.end());
    // A copy the files still hold is written over in place, and only if it
    // changed, leaving its entry in the index on ids alone: removing and
    // putting it again touched a page of that index for every include of
    // the file, each among every file's entries for that include.
    std::set<std::pair<std::string, std::string>> held_now;
    for (const Row& row : rows) held_now.emplace(row[0].as_string(), row[1].as_string());
    std::set<std::pair<std::string, std::string>> stored_keys;
    std::vector<Row> keys;
    for (const Row& row : *earlier) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
      stored_keys.emplace(row[0].as_string(), row[1].as_string());
      if (!held_now.contains({row[0].as_string(), row[1].as_string()})) keys.push_back({row[0], row[1]});
    }
    if (!keys.empty())
      if (auto status = import_rows("-code_node_share", {"id", "file_path"}, keys); !status) return status;
    std::vector<Row> changed, added;
    for (const Row& row : rows) {
      if (before.contains(row)) continue;
      (stored_keys.contains({row[0].as_string(), row[1].as_string()}) ? changed : added).push_back(row);
    }
    if (!changed.empty())
      if (auto status = import_rows("~code_node_share", share_headers, changed); !status) return status;
    if (!added.empty())
      if (auto status = import_rows("code_node_share", share_headers, added); !status) return status;
  } else if (!rows.empty()) {
    if (auto status = import_rows("code_node_share", share_headers, rows); !status) return status;
  }
  ids.insert(copied.begin(), copied.end());
  if (ids.empty()) return {};
  // Each node shows the copy of the first file by path that holds one: of
  // the ids in `to_read` every copy is read to find it; `first` gets the
  // copy each id shows from now on where that is known without.
  std::set<std::string> to_read = ids;
  std::map<std::string, Row> first;
  if (replacing && files.size() == 1) {
    auto known = first_copies_of_one_file(files.front().file_path, rows, shown_before, held_before);
    if (!known) return std::unexpected(known.error());
    to_read = std::move(known->to_read);
    first = std::move(known->first);
  }
  auto first_read = first_copies(to_read);
  if (!first_read) return std::unexpected(first_read.error());
  std::vector<Row> shown;
  std::vector<std::string> unheld;
  // A node a written file showed and holds no more now shows another
  // holder's copy: that file changed without being written.
  std::set<std::string> moved_to;
  for (const std::string& id : to_read) {
    auto copy = first_read->find(id);
    if (copy == first_read->end()) {
      unheld.push_back(id);
      continue;
    }
    if (replacing && copy->second.size() > 1 && copy->second[1].is_string()) {
      const std::string& holder = copy->second[1].as_string();
      if (std::ranges::none_of(files, [&](const FileCopies& file) { return file.file_path == holder; }))
        moved_to.insert(holder);
    }
    shown.push_back(std::move(copy->second));
  }
  if (!moved_to.empty()) note_shared_nodes_moved(std::move(moved_to));
  for (auto& [id, row] : first) shown.push_back(std::move(row));
  if (!shown.empty())
    if (auto status = import_rows("code_node", node_import_headers(),
                                  [&] {
                                    // The share rows with their key's order folded into a node row's.
                                    std::vector<Row> nodes;
                                    for (Row& row : shown) {
                                      Row node{row[0], row[2], row[3], row[1]};
                                      node.insert(node.end(), std::make_move_iterator(row.begin() + 4),
                                                  std::make_move_iterator(row.end()));
                                      nodes.push_back(std::move(node));
                                    }
                                    return nodes;
                                  }());
        !status)
      return status;
  if (unheld.empty()) return {};
  auto stored = read_rows("?[id] := *code_node{id}, is_in(id, $ids)",
                          {{"ids", bound_texts(std::set<std::string>(unheld.begin(), unheld.end()))}});
  if (!stored) return std::unexpected(stored.error());
  if (!stored->empty())
    if (auto status = import_rows("-code_node", {"id"}, *stored); !status) return status;
  return remove_edges_into(unheld);
}

base::Result<std::map<std::string, Row>> DatalogStore::first_copies(const std::set<std::string>& ids) {
  std::map<std::string, Row> first;
  if (ids.empty()) return first;
  // The holders of each id first, from the index on ids alone (it holds
  // the file paths too); then only the first holder's whole copy of each:
  // for a header thousands of files include, one row read rather than
  // thousands.
  auto holders = read_rows("?[id, file_path] := *code_node_share{id, file_path}, is_in(id, $ids)",
                           {{"ids", bound_texts(ids)}});
  if (!holders) return std::unexpected(holders.error());
  std::map<std::string, std::string> first_holder;
  for (Row& row : *holders) {
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
    auto [at, fresh] = first_holder.try_emplace(row[0].as_string(), row[1].as_string());
    if (!fresh && row[1].as_string() < at->second) at->second = row[1].as_string();
  }
  if (first_holder.empty()) return first;
  std::set<std::string> paths, held_ids;
  for (const auto& [id, path] : first_holder) {
    held_ids.insert(id);
    paths.insert(path);
  }
  auto copies = read_rows(
      "?[id, file_path, name, node_type, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role] := *code_node_share{id, file_path, name, node_type, start_line, end_line, start_col, "
      "end_col, signature, return_type, framework_role}, is_in(file_path, $paths), is_in(id, $ids)",
      {{"paths", bound_texts(paths)}, {"ids", bound_texts(held_ids)}});
  if (!copies) return std::unexpected(copies.error());
  for (Row& row : *copies) {
    if (row.size() < 11 || !row[0].is_string() || !row[1].is_string()) continue;
    auto holder = first_holder.find(row[0].as_string());
    if (holder != first_holder.end() && holder->second == row[1].as_string())
      first.insert_or_assign(row[0].as_string(), std::move(row));
  }
  return first;
}

base::Result<DatalogStore::KnownFirstCopies> DatalogStore::first_copies_of_one_file(
    std::string_view file_path, const std::vector<Row>& copies, const std::set<std::string>& shown_before,
    const std::set<std::string>& held_before) {
  // Each node showed the copy of its first holder by path before the write,
  // and only this file's copies changed: a node it shows stays its own (its
  // path is as it was), a node another file shows whose copy it kept stays
  // that file's, and a node it comes to hold shows its copy only when it
  // comes before the file shown now. Only what it showed and holds no more
  // needs every remaining copy read. Reading every copy of every id instead
  // read, for a header that thousands of files include, thousands of rows
  // at each write of any one of them (their lines move with any line put
  // above the includes).
  KnownFirstCopies known;
  std::set<std::string> newcomers;
  for (const Row& row : copies) {
    const std::string& id = row[0].as_string();
    if (shown_before.contains(id)) known.first.insert_or_assign(id, row);
    else if (!held_before.contains(id)) newcomers.insert(id);
  }
  for (const std::string& id : shown_before)
    if (!known.first.contains(id)) known.to_read.insert(id);
  if (newcomers.empty()) return known;
  auto shown = read_rows("?[id, file_path] := *code_node{id, file_path}, is_in(id, $ids)", {{"ids", bound_texts(newcomers)}});
  if (!shown) return std::unexpected(shown.error());
  std::map<std::string, std::string> shown_by;
  for (const Row& row : *shown)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) shown_by.emplace(row[0].as_string(), row[1].as_string());
  for (const Row& row : copies) {
    const std::string& id = row[0].as_string();
    if (!newcomers.contains(id)) continue;
    auto by = shown_by.find(id);
    // A node shown with no file is not a copy of one: its holders are read.
    if (by != shown_by.end() && by->second.empty()) known.to_read.insert(id);
    else if (by == shown_by.end() || file_path < by->second) known.first.insert_or_assign(id, row);
  }
  return known;
}

base::Status DatalogStore::settle_copies_of(std::span<const std::vector<parser::CodeNode>* const> lists) {
  std::map<std::string_view, std::vector<const parser::CodeNode*>> by_file;
  for (const auto* nodes : lists)
    for (const parser::CodeNode& node : *nodes)
      if (parser::is_project_wide_node_type(node.node_type)) by_file[node.file_path].push_back(&node);
  if (by_file.empty()) return {};
  std::vector<FileCopies> files;
  for (auto& [path, copies] : by_file) files.push_back({path, std::move(copies)});
  return settle_shared_nodes(files, /*replacing=*/false, {});
}

base::Status DatalogStore::record_bulk_links(std::span<PreparedGraph* const> files) {
  std::vector<Row> rows;
  for (PreparedGraph* file : files)
    for (CallSiteRow& site : file->call_sites)
      rows.push_back(call_site_cells(std::move(site)));
  if (!rows.empty())
    if (auto status = import_rows("code_call_site", call_site_headers(), rows); !status) return status;
  // Into an empty graph every source is due at once: one flag rather than a
  // row per source. A flag set already stays as it is (it may ask for old
  // links to be removed).
  for (bool calls : {true, false}) {
    auto flag = read_rows("?[value] := *cg_meta{key, value}, key = $key", {{"key", Value(all_due_key(calls))}});
    if (!flag) return std::unexpected(flag.error());
    if (!flag->empty()) continue;
    if (auto status = import_rows("cg_meta", {"key", "value", "str_value"},
                                  {{all_due_key(calls), Value(kAllDueNoneStored), base::new_uuid_v4()}});
        !status)
      return status;
  }
  return {};
}

std::vector<PendingCall> DatalogStore::pending_calls() {
  auto due = read_due(LinkKind::Calls);
  if (!due) return {};
  auto calls = due_calls(*due);
  return calls ? std::move(*calls) : std::vector<PendingCall>{};
}

std::vector<PendingInheritance> DatalogStore::pending_inheritance() {
  auto due = read_due(LinkKind::Bases);
  if (!due) return {};
  auto links = due_bases(*due);
  return links ? std::move(*links) : std::vector<PendingInheritance>{};
}

base::Status DatalogStore::mark_all_links_due(bool none_stored) {
  const std::int64_t value = none_stored ? kAllDueNoneStored : kAllDue;
  std::vector<Row> flags;
  for (bool calls : {true, false}) flags.push_back({all_due_key(calls), Value(value), base::new_uuid_v4()});
  return import_rows("cg_meta", {"key", "value", "str_value"}, flags);
}

base::Result<bool> DatalogStore::links_recorded() {
  auto rows = read_rows("?[value] := *cg_meta{key, value}, key = $key", {{"key", Value(std::string(kLinksRecordedKey))}});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty() && !rows->front().empty() && value_as_i64(rows->front()[0]).value_or(0) >= 1;
}

base::Result<bool> DatalogStore::no_cross_file_calls_stored() {
  auto flag = read_rows("?[value] := *cg_meta{key, value}, key = $key", {{"key", Value(all_due_key(true))}});
  if (!flag) return std::unexpected(flag.error());
  return !flag->empty() && !flag->front().empty() && value_as_i64(flag->front()[0]).value_or(0) == kAllDueNoneStored;
}

base::Status DatalogStore::set_links_recorded() {
  return import_rows("cg_meta", {"key", "value", "str_value"},
                     {{std::string(kLinksRecordedKey), Value(std::int64_t{1}), std::string()},
                      {std::string(kCallLinesRecordedKey), Value(std::int64_t{1}), std::string()}});
}

base::Result<bool> DatalogStore::every_call_line_recorded() {
  auto rows =
      read_rows("?[value] := *cg_meta{key, value}, key = $key", {{"key", Value(std::string(kCallLinesRecordedKey))}});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty() && !rows->front().empty() && value_as_i64(rows->front()[0]).value_or(0) >= 1;
}

}  // namespace datalog_store

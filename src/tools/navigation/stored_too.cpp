// See stored_too.h.
#include "tools/navigation/stored_too.h"

#include <set>

#include <fmt/format.h>

#include "mcp/call_graph.h"
#include "parse/call_rules.h"
#include "tools/navigation/c_field_stores.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/value_uses.h"

namespace handlers_core {

namespace {

// Writes the note on where a C function is stored in a struct's field and which calls run it
// through that field. Text searches supply the stores and the calls, and the backend is asked in
// between which of them belong to this function. The backend is held only inside two short scopes,
// because the searches need no graph and can take long. An empty string means there is nothing to
// add.
constexpr std::size_t kStoringFilesRead = 200;

}  // namespace

std::string stored_too_note(mcp::McpServerState& state, const mcp::RequestContext& context, std::string_view name,
                            std::string_view definition_file, std::size_t shown) {
  if (state.root.empty() || !(definition_file.ends_with(".c") || definition_file.ends_with(".h"))) return {};
  const std::string function(parser::short_callee_name(name));
  // (search_field_stores searches nothing for a name that is no C
  // identifier, such as `operator()` or any other asked text.)
  std::vector<FieldPlace> stores = search_field_stores(context, state.root, {}, function);
  if (stores.empty()) return {};
  ValueUses uses;
  {
    auto access = lock_backend(state);
    if (!access) return {};
    // A store in a file that defines a namesake of its own (another
    // driver's static) is that one's.
    std::set<std::string> namesake_files;
    // If this query fails the set stays empty and no store is dropped.
    if (auto rows = (*access)->nodes_named_or_with_ids({function}, {}))
      for (const backend::NodeRow& row : *rows)
        if (row.name == function && mcp::is_callable_label(row.node_type) &&
            !same_file_match(row.file_path, definition_file))
          namesake_files.insert(row.file_path);
    // With `stop` defined in a.c and another `stop` in b.c, a store in b.c is dropped, while one
    // in c.c, which defines none, stays.
    std::erase_if(stores, [&](const FieldPlace& store) {
      return namesake_files.contains(store.file) && !same_file_match(store.file, definition_file);
    });
    CFieldReader reader(**access, state.root);
    settle_owners(reader, stores, definition_file, kStoringFilesRead);
  }
  if (stores.empty()) return {};
  for (const FieldPlace& store : stores) {
    // Each store is recorded by field and file for the search of calls below, and counted in the
    // total, but only the first `shown` are listed. The move into `shown` comes last because `use`
    // is read before it.
    ValueUse use{store.file, store.line, store.text, true, store.field, ""};
    uses.stored_in[use.field].insert(use.file);
    uses.stores.push_back(use);
    if (uses.shown.size() < shown) uses.shown.push_back(std::move(use));
  }
  uses.total = stores.size();
  add_calls_through_fields(context, state.root, uses, shown);
  // If the lock cannot be had this time, the note is still written, with the calls as the search
  // left them.
  if (auto access = lock_backend(state)) settle_calls_through_fields(**access, state.root, uses, shown);
  std::string out = fmt::format(
             "\n\nAlso stored in a struct's field: '{}' is stored as a function pointer in {} place{}, and code that "
             "calls through that field runs it too (no call edge shows those calls):\n",
             function, uses.total, uses.total == 1 ? "" : "s") +
         listed_value_uses(uses);
  out.pop_back();  // the answer ends without a line break
  return out;
}

}  // namespace handlers_core

// `code_callers`; see callers.h.
#include "tools/navigation/callers.h"

#include <algorithm>
#include <future>
#include <optional>
#include <shared_mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/start_trace.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"
#include "mcp/name_slice.h"
#include "mcp/path_matching.h"
#include "parse/call_rules.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/called_as.h"
#include "tools/navigation/callers_being_linked.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/interface_callers.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/listing_pages.h"
#include "tools/navigation/member_calls.h"
#include "tools/navigation/methods_of_language.h"
#include "tools/navigation/namesake_definitions.h"
#include "tools/navigation/property_reads.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/navigation/unmatched_file_hint.h"
#include "tools/navigation/unlinked_calls.h"
#include "tools/navigation/stored_too.h"
#include "tools/navigation/value_uses.h"

namespace handlers_core {
namespace {

std::string caller_line(const backend::CallSite& site) {
  if (site.file_path.empty()) return fmt::format("- {}", site.name);
  const auto line = graph::display_line(site.start_line);
  if (site.call_line <= 0) return fmt::format("- {} ({}:{})", site.name, site.file_path, line);
  return fmt::format("- {} ({}:{} → calls at :{})", site.name, site.file_path, line, site.call_line);
}

std::string omitted_counts(std::uint64_t omitted) {
  return fmt::format("{} self/same-file caller{} omitted", omitted, plural_ending(omitted));
}

}  // namespace

std::string render_callers(std::string_view name, const std::vector<backend::CallSite>& sites,
                           std::string_view definition_file, std::string_view own_name, ListedCallers* listed) {
  const std::string_view self = own_name.empty() ? name : own_name;
  std::uint64_t omitted = 0;
  std::vector<std::string> lines;
  for (const backend::CallSite& site : sites)
    if (keep_caller(site.name, site.file_path, self, site.definition_file.empty() ? definition_file : site.definition_file,
                    omitted))
      lines.push_back(caller_line(site));
  if (listed != nullptr) *listed = {true, lines.size(), std::string(definition_file), nullptr, omitted};

  if (lines.empty()) {
    if (omitted > 0) return fmt::format("No external callers found for '{}' ({}).", name, omitted_counts(omitted));
    return fmt::format("No callers found for '{}'", name) +
           (definition_file.empty() ? std::string()
                                    : parser::call_sites_unread_note(parser::language_of_path(definition_file), name));
  }
  const std::string omitted_note = omitted > 0 ? fmt::format("\n({})", omitted_counts(omitted)) : std::string();
  return fmt::format("Functions that call '{}':\n{}{}", name, fmt::join(lines, "\n"), omitted_note);
}

namespace {

mcp::ToolResult callers_answer(mcp::McpServerState& state, const nlohmann::json& arguments, ListedCallers& listed) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto checked_hint = file_hint_argument(state.root, arguments);
  if (!checked_hint) return std::unexpected(std::move(checked_hint.error()));
  const std::string hint = std::move(*checked_hint);

  if (auto member = owner_member_answer(state, mcp::CallDirection::callers, *name, hint,
                                        [&](const NamedSites& found, std::string_view own_name) {
                                          return render_callers(*name, found.sites, found.definition_file, own_name, &listed);
                                        }))
    return std::move(*member);
  // A member of an interface has no node: its calls are those made through
  // values of the interface's type.
  if (const std::optional<OwnerMemberName> parts = split_owner_member(*name)) {
    if (auto access = lock_backend(state)) {
      if (auto through = interface_member_calls(**access, parts->owner, parts->member, hint)) {
        listed = {true, through->sites.size(), through->interface_file};
        return render_interface_member_callers(*name, parts->member, *through);
      }
    }
  }
  {
    // Answered from the store's slice of the name: the copies build gives
    // way meanwhile (see mcp::CopiesBuild), never once the call needs them.
    const mcp::CallAnswered from_own_reads(state.copies_build);
    if (auto from_store = sites_from_store(state, mcp::CallDirection::callers, *name, hint)) {
      if (from_store->sites.empty() && mcp::follows_start_up_index(state))
        if (auto fallback = followed_fallback_callers(state, *name, hint))
          return render_callers(*name, fallback->sites, fallback->definition_file, {}, &listed);
      std::string rendered = render_callers(*name, from_store->sites, from_store->definition_file, {}, &listed);
      listed.nodes = std::move(from_store->nodes);
      return rendered;
    }
  }
  if (auto failure = mcp::load_graph_snapshot(state)) return std::unexpected(std::move(*failure));
  // Held to the end: a rebuild waits for this call (lock order: snapshot,
  // then backend).
  std::shared_lock snapshot_lock(state.graph_snapshot_lock);
  std::vector<backend::CallSite> sites;
  if (state.graph_snapshot) sites = collect_sites(*state.graph_snapshot, mcp::CallDirection::callers, *name, hint);
  const std::shared_ptr<const mcp::SnapshotNodes> copied_nodes =
      state.graph_snapshot ? state.graph_snapshot->nodes : nullptr;
  if (sites.empty() && state.graph_snapshot && state.graph_snapshot->nodes) {
    // The definition the hint names may be called from module level only.
    if (auto of_definition = store_callers_of_definition(state, *state.graph_snapshot->nodes, *name, hint))
      return render_callers(*name, of_definition->sites, of_definition->definition_file, {}, &listed);
  }
  // During the start-up index a query by name would pass over the whole
  // store (loaded without its indexes then): its answer comes through the
  // followed list instead.
  if (sites.empty() && mcp::follows_start_up_index(state)) {
    // (The snapshot's lock is held: its list is read as it stands.)
    if (state.graph_snapshot && state.graph_snapshot->nodes)
      if (auto direct = mcp::followed_callers_by_name(state, *state.graph_snapshot->nodes, *name))
        sites = in_answer_order(mcp::CallDirection::callers, std::move(*direct));
  } else if (sites.empty()) {
    // The snapshot may miss callers (the graph service caps its dumps); one
    // direct query is not capped. It ignores the hint; a failure counts as
    // no callers.
    if (auto access = lock_backend(state)) {
      if (auto rows = (*access)->callers_with_sites(*name))
        sites = in_answer_order(mcp::CallDirection::callers, std::move(*rows));
    }
  }
  const std::string definition = definition_file_of(state, *name);
  std::string rendered = render_callers(*name, sites, definition, {}, &listed);
  listed.nodes = copied_nodes;
  return rendered;
}

// What a second name stands for (`decodestring = decode`, `res.set =
// res.header = function header`): the definition's name and the second
// name's file, when a function or method node of `name` (in the file the
// hint names, when given) is one; its calls are linked to that definition,
// so it has no callers of its own.
std::optional<std::pair<std::string, std::string>> second_name_of(mcp::McpServerState& state, std::string_view name,
                                                                   std::string_view hint) {
  auto access = lock_backend(state);
  if (!access) return std::nullopt;
  auto rows = (*access)->nodes_named_or_with_ids({std::string(name)}, {});
  if (!rows) return std::nullopt;
  for (const backend::NodeRow& row : *rows) {
    if (row.name != name || (row.node_type != "FUNCTION" && row.node_type != "METHOD")) continue;
    if (!hint.empty() && !row.file_path.ends_with(hint) && !std::string_view(hint).ends_with(row.file_path.substr(
                                                               row.file_path.starts_with("./") ? 2 : 0)))
      continue;
    if (std::optional<std::string> target = second_name_target(**access, row.id, name))
      return std::make_pair(std::move(*target), row.file_path);
  }
  return std::nullopt;
}

// Ruby's `initialize` runs when its class is made: `Foo.new(..)` is linked
// to the class Foo, as a construction is in every language, so the
// method's own callers are only `super` calls. The class `initialize`
// (in the file the hint names, when given) belongs to, as (name, file),
// when one Ruby method of the name is meant; `several` says when more are.
std::optional<std::pair<std::string, std::string>> ruby_initialized_class(mcp::McpServerState& state,
                                                                          std::string_view name,
                                                                          std::string_view hint, bool& several) {
  several = false;
  if (name != "initialize") return std::nullopt;
  auto access = lock_backend(state);
  if (!access) return std::nullopt;
  const std::vector<backend::NodeRow> methods = methods_named_in(**access, name, parser::Language::Ruby, hint);
  if (methods.size() != 1) {
    several = methods.size() > 1;
    return std::nullopt;
  }
  const backend::NodeRow& method = methods.front();
  auto in_file = (*access)->nodes_of_files({method.file_path});
  if (!in_file) return std::nullopt;
  const backend::NodeRow* holder = innermost_class_of(*in_file, method);
  if (holder == nullptr) return std::nullopt;
  return std::make_pair(holder->name, holder->file_path);
}

// What the notes after a callers list read from the store, whatever the
// list holds: a name's unlinked calls on objects (the note on untyped
// objects reads those of its last part, the one on interfaces those of the
// bare name: one read when they are the same) and the ids of its callers
// still being linked. Read beside the list, on a thread of their own: each
// is an index read of thousands of records for a name called all over a
// large tree (C's kfree on the Linux tree: 0.1-0.2 s apiece), which a
// restarted server's first call would otherwise add to its answer.
struct NoteReads {
  std::optional<backend::UnlinkedCalls> on_objects;
  std::optional<backend::UnlinkedCalls> bare_name_on_objects;  // none: the same as on_objects
  std::optional<backend::DueCallers> due;
};

// The due callers told by file and name: through the list the answer was
// read from where it holds them (a restart cut short in a relinking leaves
// most of a much called name's callers due: 26,000 of kfree's on the Linux
// tree, each a point read of its node in the store otherwise, 0.3-0.5 s of
// processor and more on a cold disk), the rest from the store.
std::optional<backend::CallersBeingLinked> being_linked_callers(const backend::Backend& graph,
                                                                const backend::DueCallers& due,
                                                                const ListedCallers& listed) {
  backend::KnownCaller known;
  if (listed.nodes)
    known = [nodes = listed.nodes.get()](std::string_view id, std::string& file_path, std::string& name) {
      const std::optional<std::size_t> at = nodes->index_of_id(id);
      if (!at) return false;
      const mcp::KeptNode node = nodes->node(*at);
      file_path.assign(node.file_path);
      name.assign(node.name);
      return true;
    };
  const start_trace::Step step("note read: callers being linked, told by file");
  auto found = graph.callers_being_linked_of(due, known);
  if (!found) return std::nullopt;
  return std::move(*found);
}

NoteReads read_for_notes(mcp::McpServerState& state, const std::string& name) {
  NoteReads reads;
  auto access = lock_backend(state);
  if (!access) return reads;
  const backend::Backend& graph = **access;
  const std::string_view called = parser::short_callee_name(name);
  std::optional<start_trace::Step> step(std::in_place, "note read: calls on objects");
  if (!called.empty())
    if (auto found = unlinked_calls_on_objects(graph, called)) reads.on_objects = std::move(*found);
  if (!split_owner_member(name) && called != name)
    if (auto found = unlinked_calls_on_objects(graph, name)) reads.bare_name_on_objects = std::move(*found);
  step.emplace("note read: callers being linked");
  if (auto found = graph.due_callers_named(name)) reads.due = std::move(*found);
  return reads;
}

// The places a function used only as a value is shown at; the rest are
// counted (code_impact lists more). More are read, for those of another
// definition to be left out before the first are shown.
constexpr std::size_t kValueUsesShown = 5;
constexpr std::size_t kValueUsesRead = 2000;

// A list past `budget` ends at the last caller that fits, saying how many
// are left out of how many: cut by the server's output cap instead, the
// most called functions (netdev_priv: 9,992 callers, 890 KB) lost the
// count and every note after the list.
std::string within_budget(std::string answer, std::size_t callers, std::size_t budget) {
  if (answer.size() <= budget) return answer;
  const std::size_t cut = answer.rfind("\n- ", budget);
  if (cut == std::string::npos) return answer;
  std::size_t left = 0;
  for (std::size_t at = answer.find("\n- ", cut); at != std::string::npos; at = answer.find("\n- ", at + 1)) ++left;
  answer.resize(cut);
  answer += fmt::format(
      "\n... and {} more caller{} not listed ({} in all): the list passes the answer's size limit. Count and "
      "filter them with code_query over the CALLS edges, or look in one folder with code_grep and its path.",
      left, plural_ending(left), callers);
  return answer;
}

// Whether a node that calls of `name` are linked to bears the name: a
// callable or a type (a construction).
bool defines_callee(const backend::Backend& graph, const std::string& name) {
  auto rows = graph.nodes_named_or_with_ids({name}, {});
  if (!rows) return true;  // unread: claim nothing
  return std::ranges::any_of(*rows, [&](const backend::NodeRow& row) {
    return row.name == name && (mcp::is_callable_label(row.node_type) || mcp::is_type_label(row.node_type));
  });
}

// Whether the definition of `name` (under the hint) that an answer speaks
// of is a getter (`accessor` "get") or a setter ("set"): its uses are the
// reads or the assignments that run it, worded so.
bool asked_definition_is_accessor(const mcp::McpServerState& state, const backend::Backend& graph,
                                  std::string_view name, std::string_view hint, std::string_view accessor) {
  const std::string_view short_name = parser::short_callee_name(name);
  auto rows = graph.nodes_named_or_with_ids({std::string(short_name)}, {});
  if (!rows) return false;
  const auto definition = std::ranges::find_if(*rows, [&](const backend::NodeRow& row) {
    return row.name == short_name && (row.node_type == "FUNCTION" || row.node_type == "METHOD") &&
           mcp::file_matches_hint(row.file_path, hint);
  });
  if (definition == rows->end()) return false;
  return accessor == "set" ? defines_setter(state.root, definition->file_path, definition->start_line, short_name)
                           : defines_getter(state.root, definition->file_path, definition->start_line, short_name);
}

}  // namespace

namespace {

mcp::ToolResult callers_with_notes(mcp::McpServerState& state, const nlohmann::json& asked_arguments,
                                   const mcp::RequestContext* context) {
  const bool links_made = wait_for_edited_files_calls();
  // A hint no definition of the name lies under would filter every caller
  // away (the qualified name's own answer applies it): the answer is the
  // name's without it, and says so first.
  std::string hint_note;  // the hint left out, when it was
  nlohmann::json arguments = asked_arguments;
  if (const std::string hint = file_hint_argument(state.root, asked_arguments).value_or(""); !hint.empty())
    if (auto access = lock_backend(state))
      if (!unmatched_file_hint_note(**access, text_or(asked_arguments, "name", ""), hint, HintedAnswer::listed)
               .empty()) {
        arguments.erase("file");
        hint_note = hint;
      }
  // Begun before the list is read, and taken before the backend's lock is
  // (a writer waiting for it would hold the thread's own read back).
  std::future<NoteReads> note_reads = std::async(
      std::launch::async, [&state, name = text_or(arguments, "name", "")] { return read_for_notes(state, name); });
  ListedCallers listed;
  std::optional<start_trace::Step> step(std::in_place, "callers listed");
  mcp::ToolResult answer = callers_answer(state, arguments, listed);
  step.reset();
  // (A list of definitions to pick from, or an error, lists no callers.)
  if (answer && listed.rendered && listed.lines == 0) {
    const std::string name = text_or(arguments, "name", "");
    if (auto second = second_name_of(state, name, file_hint_argument(state.root, arguments).value_or(""))) {
      ListedCallers of_target;
      mcp::ToolResult target_answer =
          callers_answer(state, nlohmann::json{{"name", second->first}, {"file", second->second}}, of_target);
      if (target_answer && of_target.rendered) {
        answer = fmt::format("'{}' is a second name of '{}' ({}): its calls are linked to '{}'.\n{}", name,
                             second->first, second->second, second->first, *target_answer);
        listed = of_target;
      }
    }
  }
  if (answer && listed.rendered && listed.lines == 0) {
    const std::string name = text_or(arguments, "name", "");
    std::optional<backend::NodeRow> definition;
    if (auto access = lock_backend(state)) definition = definition_called_as(**access, name);
    if (definition) {
      ListedCallers of_definition;
      mcp::ToolResult definition_answer = callers_answer(
          state, nlohmann::json{{"name", definition->name}, {"file", definition->file_path}}, of_definition);
      if (definition_answer && of_definition.rendered) {
        answer = called_as_lead(name, *definition) + *definition_answer;
        listed = of_definition;
      }
    }
  }
  // (A hint not applied has a note of its own, which says as much.)
  if (answer && listed.rendered && listed.lines > 0 && hint_note.empty())
    *answer = namesakes_list_note(state, text_or(arguments, "name", ""), "callers",
                                  file_hint_argument(state.root, arguments).value_or("")) +
              *answer;
  // Ruby's `initialize`: the constructions of its class are its callers too.
  if (answer && listed.rendered) {
    const std::string name = text_or(arguments, "name", "");
    bool several = false;
    if (auto made = ruby_initialized_class(state, name, file_hint_argument(state.root, arguments).value_or(""),
                                           several)) {
      ListedCallers of_class;
      mcp::ToolResult class_answer =
          callers_answer(state, nlohmann::json{{"name", made->first}, {"file", made->second}}, of_class);
      if (class_answer && of_class.rendered) {
        const std::string_view short_name = std::string_view(made->first).substr(
            made->first.rfind("::") == std::string::npos ? 0 : made->first.rfind("::") + 2);
        *answer += fmt::format(
            "\n\n'{}' runs when '{}' ({}) is made: `{}.new` calls are linked to the class.\n{}", name,
            made->first, made->second, short_name, *class_answer);
        listed.lines += of_class.lines;
      }
    } else if (several) {
      *answer += fmt::format(
          "\n\nNote: Ruby's `{}` runs when its class is made, and `Foo.new` calls are linked to the class: pass "
          "`file` to list the constructions of one class's `{}` too.",
          name, name);
    }
  }
  // The notes come after the list and must survive its cut (below).
  const std::size_t list_end = answer ? answer->size() : 0;
  step.emplace("waited for the callers' note reads");
  const NoteReads notes = note_reads.get();
  step.reset();
  bool recorded_listed = false;  // the recorded calls of an undefined callee answer
  bool calls_noted = false;      // a note after the list names code that may reach the name
  if (answer && listed.rendered) {
    const std::string name = text_or(arguments, "name", "");
    // No definition was found for the name either: "no callers" of a
    // misspelt name must not read as unused code.
    const bool no_callers = listed.lines == 0 && answer->starts_with("No callers found for '");
    const bool undefined = no_callers && listed.definition_file.empty();
    // A function only handed on (`register(handler)`, `.open = foo_open`,
    // `key=f`) has no call edge: "no callers" would read as unused code.
    // Searched before the backend's lock is taken: rg reads the whole tree.
    std::optional<ValueUses> uses;
    if (context != nullptr && listed.lines == 0 && !listed.definition_file.empty()) {
      const std::string hint = file_hint_argument(state.root, arguments).value_or("");
      std::vector<std::string> own_files;  // a C static's own file: all it can be used in
      bool setter = false;  // assigning its property runs it
      if (auto access = lock_backend(state)) {
        own_files = own_unit_files(**access, state.root, name, hint);
        setter = asked_definition_is_accessor(state, **access, name, hint, "set");
      }
      uses = value_uses(*context, state.root, parser::short_callee_name(name), kValueUsesRead, own_files, setter);
      // The fields its kept uses store it in lead to the calls through
      // them (`mac->ops.reset_hw(hw)`), searched with the lock let go.
      if (auto access = lock_backend(state))
        uses = uses_of_asked_definitions(**access, name, hint, std::move(*uses), kValueUsesShown);
      add_calls_through_fields(*context, state.root, *uses, kValueUsesShown);
      if (auto access = lock_backend(state)) settle_calls_through_fields(**access, state.root, *uses, kValueUsesShown);
    }
    // A C function called directly may be stored in an ops table too: its
    // callers through that field are named after the list.
    std::string stored_too;
    if (context != nullptr && listed.lines > 0 && !listed.definition_file.empty())
      stored_too = stored_too_note(state, *context, name, listed.definition_file, kValueUsesShown);
    auto access = lock_backend(state);
    // A name called throughout yet defined outside the indexed files, or a
    // C macro (the graph keeps none as a node): its recorded calls are the
    // answer. A macro's name may still be a local's or a parameter's
    // (Linux's min, max and swap), which names no callee.
    std::string recorded;
    if (no_callers && access && (undefined || !defines_callee(**access, name)))
      recorded = undefined_callee_calls(**access, name, undefined);
    if (!recorded.empty()) {
      *answer = std::move(recorded);
      recorded_listed = true;
    } else {
      if (undefined) *answer += unknown_symbol_note(name, arguments) + left_out_files_note(state, name);
      const std::string hint = file_hint_argument(state.root, arguments).value_or("");
      // A Python property is read, never called: its reads are what run it,
      // and they say more than the generic value uses would.
      const std::vector<PropertyDefinition> properties =
          no_callers && !undefined && access ? python_properties_named(**access, name, hint)
                                             : std::vector<PropertyDefinition>{};
      if (!properties.empty()) {
        const std::string_view attribute = parser::short_callee_name(name);
        const std::string read =
            property_reads_note(attribute, properties, python_attribute_reads(state.root, attribute, 20));
        calls_noted = !read.empty();
        *answer += read;
      } else if (uses && uses->total > 0 && access && defines_callee(**access, name)) {
        const std::string noted =
            callers_value_uses_note(parser::short_callee_name(name), *uses,
                                    asked_definition_is_accessor(state, **access, name, hint, "get"),
                                    asked_definition_is_accessor(state, **access, name, hint, "set"));
        calls_noted = !noted.empty();
        *answer += noted;
      }
      if (notes.on_objects) {
        const std::string unlinked = render_unlinked_note(parser::short_callee_name(name), notes.on_objects->calls,
                                                          notes.on_objects->more, listed.definition_file, listed.lines);
        calls_noted = calls_noted || !unlinked.empty();
        *answer += unlinked;
      }
    }
    if (!stored_too.empty()) {
      calls_noted = true;
      *answer += stored_too;
    }
    if (access && !split_owner_member(name)) {
      const std::optional<backend::UnlinkedCalls>& bare =
          notes.bare_name_on_objects ? notes.bare_name_on_objects : notes.on_objects;
      if (bare) {
        const std::string through_interfaces = interface_calls_note(**access, name, *bare);
        calls_noted = calls_noted || !through_interfaces.empty();
        *answer += through_interfaces;
      }
    }
    if (access && notes.due)
      if (auto being_linked = being_linked_callers(**access, *notes.due, listed))
        *answer += render_callers_being_linked(parser::short_callee_name(name), *being_linked,
                                               listed.definition_file, *answer);
  }
  if (answer && listed.rendered && listed.lines > 0 && answer->size() >= list_end) {
    // Only the list is cut, to the room its notes leave: a cut of the
    // whole answer dropped every note after a long list, the callers still
    // being linked among them, and the list read as complete.
    std::string notes_text = answer->substr(list_end);
    answer->resize(list_end);
    const std::size_t budget = listing_budget(state);
    const std::size_t room = budget > notes_text.size() ? budget - notes_text.size() : 0;
    *answer = within_budget(std::move(*answer), listed.lines, room) + notes_text;
  }
  if (answer) {
    // Said first: a hint that named nothing left the list unfiltered.
    if (auto access = lock_backend(state); access && !hint_note.empty())
      *answer = unmatched_file_hint_note(**access, text_or(arguments, "name", ""), hint_note,
                                         listed.lines > 0 || recorded_listed ? HintedAnswer::listed
                                         : listed.omitted > 0                ? HintedAnswer::only_own_file
                                         : calls_noted                       ? HintedAnswer::only_notes
                                                                             : HintedAnswer::nothing) +
                *answer;
  }
  return with_unlinked_edits_note(std::move(answer), links_made);
}

}  // namespace

mcp::ToolResult handle_code_callers(mcp::McpServerState& state, const nlohmann::json& arguments) {
  return callers_with_notes(state, arguments, nullptr);
}

mcp::ToolResult handle_code_callers_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context) {
  return callers_with_notes(state, arguments, &context);
}

}  // namespace handlers_core

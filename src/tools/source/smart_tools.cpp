// The question tools; see smart_tools.h.
#include "tools/source/smart_tools.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "memory/project_namespace.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/context.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_source.h"
#include "tools/navigation/grep_definitions.h"
#include "tools/navigation/member_calls.h"
#include "tools/source/git_tools.h"

namespace handlers_smart {
namespace {

// Answers questions about code by gathering text with other tools and, when a service is ready,
// trading it for a digest. Three handlers share one ending, `answer_or_raw`, and differ in what
// they gather, the header they print and the key they store under. The context handler runs its
// own course: it collects callers and callees first, then tries the local cache, the service's
// memory and a fresh digest, stopping at the first that answers. A failed gathering step is
// returned before its text could reach the service. The service callbacks may be empty, so each is
// tested before it is called.
constexpr std::string_view kDefaultContextQuestion =
    "What does this function do, what are its inputs/outputs, and how does it connect to the rest of the codebase?";
constexpr std::size_t kListedNames = 12;

// Arguments that are no object count as a missing key, so the caller gets the same message instead
// of a lookup on the wrong JSON type.
std::expected<std::string, std::string> required_string(const nlohmann::json& arguments, std::string_view key) {
  auto value = arguments.is_object() ? handlers_core::optional_text(arguments, key) : std::nullopt;
  if (!value) return std::unexpected(fmt::format("Missing '{}'", key));
  return *value;
}

// The caller's value as it came, or null when absent.
nlohmann::json passed_on(const nlohmann::json& arguments, std::string_view key) {
  // A missing argument travels on as null, which leaves it to the gathering tool to judge.
  const nlohmann::json* value = handlers_core::argument_value(arguments, key);
  return value ? *value : nlohmann::json(nullptr);
}

struct Gathered {
  std::string name;      // what the answer header names
  std::string question;
  std::string raw;       // the gathering tool's text
};

// The shared ending of the three gathering tools: the raw text without a
// service; with one, its digest (a failed digest shows the raw text after
// the reason), stored under `digest_key` when there is one.
std::string answer_or_raw(mcp::McpServerState& state, const MemoryDigestServices& services, const Gathered& gathered,
                          std::optional<std::string_view> digest_key, std::string_view header) {
  // This test must come first: `ready` also proves that `cloud_digest` is set, and calling an
  // empty `std::function` throws.
  if (!services.ready(state)) return gathered.raw;
  auto digest = services.cloud_digest(state, gathered.raw, gathered.question);
  if (!digest) return fmt::format("[smart digest failed ({}); raw output:]\n\n{}", digest.error(), gathered.raw);
  // Reached only with a successful digest, so neither raw text nor a failure message is ever
  // stored.
  if (digest_key && services.cloud_store_digest) services.cloud_store_digest(state, *digest_key, *digest);
  return fmt::format("{}\nQ: {}\n\n{}", header, gathered.question, *digest);
}

// A failed lookup reads as no names, so the answer prints "(none)" rather than failing as a whole.
std::vector<std::string> names_or_none(const base::Result<std::vector<std::string>>& names) {
  return names ? *names : std::vector<std::string>{};
}

// The names calling or called by a member named through its owner
// ("Reaction.track"): no node bears that whole name, so the lookup by name
// found none and the connections read "(none)" beside the member's code.
// Read from that member's own edges, as code_callers and code_callees
// answer it, each name once; none when the name is no such member.
std::optional<std::vector<std::string>> owned_member_connections(mcp::McpServerState& state, std::string_view name,
                                                                 mcp::CallDirection direction) {
  // Stays empty unless the callback below runs. That keeps "no such member" apart from a member
  // without any calls, which yields an empty list.
  std::optional<std::vector<std::string>> names;
  // Used for its callback alone: the text it returns is dropped, and the callback hands back an
  // empty string.
  handlers_core::owner_member_answer(state, direction, name, {},
                                     [&](const handlers_core::NamedSites& found, std::string_view) {
                                       names.emplace();
                                       // The search through the names so far keeps them in order
                                       // of first appearance: sites a, b, a give a, b.
                                       for (const backend::CallSite& site : found.sites)
                                         if (std::ranges::find(*names, site.name) == names->end())
                                           names->push_back(site.name);
                                       return std::string();
                                     });
  return names;
}

}  // namespace

std::string format_name_list(std::string_view label, const std::vector<std::string>& names) {
  if (names.empty()) return fmt::format("  {}: (none)", label);
  std::string text = fmt::format("  {}: ", label);
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) text += (i ? ", " : "") + names[i];
  // With 15 names the loop stops after the twelfth and this adds " … +3"; with exactly 12 nothing
  // is added.
  if (names.size() > kListedNames) text += fmt::format(" … +{}", names.size() - kListedNames);
  return text;
}

// Both arguments are checked before any code is fetched, and a failed `code_get` is returned as it
// came, without asking the service.
mcp::ToolResult handle_code_smart_read(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext&, const MemoryDigestServices& services) {
  auto name = required_string(arguments, "name");
  if (!name) return std::unexpected(name.error());
  auto question = required_string(arguments, "question");
  if (!question) return std::unexpected(question.error());
  auto raw = handlers_core::handle_code_get(state, {{"name", *name}});
  if (!raw) return raw;
  const std::string key = "smart_read:" + *name;
  return answer_or_raw(state, services, {*name, *question, *raw}, key, fmt::format("Smart Read: '{}'", *name));
}

mcp::ToolResult handle_code_smart_grep(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context, const MemoryDigestServices& services) {
  auto question = required_string(arguments, "question");
  if (!question) return std::unexpected(question.error());
  const nlohmann::json pattern = passed_on(arguments, "pattern");
  // The pattern is not checked here: a missing one goes on as null, and the search tool's own
  // error is what the caller sees. The search is capped at 30 results to bound what is digested.
  auto raw = handlers_core::handle_code_grep_with_graph(
      state, {{"pattern", pattern}, {"path", passed_on(arguments, "path")}, {"max_results", 30}, {"ranked", true}},
      &context);
  if (!raw) return raw;
  // The header needs a string, and `get<std::string>` throws on any other JSON type, hence the
  // "?".
  const std::string shown = pattern.is_string() ? pattern.get<std::string>() : std::string("?");
  return answer_or_raw(state, services, {shown, *question, *raw}, std::nullopt, "Smart Grep: " + shown);
}

mcp::ToolResult handle_code_smart_diff(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context, const MemoryDigestServices& services) {
  auto question = required_string(arguments, "question");
  if (!question) return std::unexpected(question.error());
  auto raw = handlers_git::handle_code_diff_context(
      state, {{"base", passed_on(arguments, "base")}, {"include_callers", true}}, context);
  if (!raw) return raw;
  // The key is fixed, so the digests of all diffs are stored under the same one, whatever base was
  // asked for.
  return answer_or_raw(state, services, {"", *question, *raw}, "smart_diff:recent_changes", "Smart Diff Analysis");
}

mcp::ToolResult handle_code_smart_context(mcp::McpServerState& state, const nlohmann::json& arguments,
                                          mcp::RequestContext&, const MemoryDigestServices& services) {
  auto name = required_string(arguments, "name");
  if (!name) return std::unexpected(name.error());
  const std::string question =
      handlers_core::optional_text(arguments, "question").value_or(std::string(kDefaultContextQuestion));

  std::vector<std::string> callers, callees;
  // The name is first tried as it stands, as an owner and member. Callees are asked for only once
  // the callers lookup has recognised the name.
  std::optional<std::vector<std::string>> member_callers =
      owned_member_connections(state, *name, mcp::CallDirection::callers);
  std::optional<std::vector<std::string>> member_callees =
      member_callers ? owned_member_connections(state, *name, mcp::CallDirection::callees) : std::nullopt;
  // The connections of the definition the answer shows (code_get's,
  // which names the others), not those of every namesake joined.
  const std::optional<std::string> shown =
      member_callers ? std::nullopt : handlers_core::shown_definition_file(state, *name, "");
  // A bare name gets a second try here: when the definition shown has an owner, the lookup is
  // repeated under the name that includes it.
  const std::optional<std::string> shown_owned =
      shown ? handlers_core::shown_definition_owner_name(state, *name, *shown) : std::nullopt;
  if (shown_owned) {
    member_callers = owned_member_connections(state, *shown_owned, mcp::CallDirection::callers);
    member_callees = member_callers ? owned_member_connections(state, *shown_owned, mcp::CallDirection::callees)
                                    : std::nullopt;
  }
  // Both lists must come from the member lookup; if either is absent, the pair is read by
  // definition file, or by name alone when no file is known, so the two never mix sources.
  if (member_callers && member_callees) {
    callers = std::move(*member_callers);
    callees = std::move(*member_callees);
  } else if (shown) {
    callers = handlers_core::caller_names_of_definition(state, *name, *shown);
    callees = handlers_core::callee_names_of_definition(state, *name, *shown);
  } else {
    // `access` ends with this block, before the service is called further down. When it cannot be
    // had, both lists stay empty.
    auto access = handlers_core::lock_backend(state);
    if (access) {
      callers = names_or_none((*access)->callers_of(*name));
      callees = names_or_none((*access)->callees_of(*name));
    }
  }
  // Built before the first possible return, so each successful answer below can end with it.
  const std::string connections =
      "\n\nConnections:\n" + format_name_list("Callers", callers) + "\n" + format_name_list("Callees", callees);
  // One key serves the cache lookup, the memory search and the store, so a change to its form must
  // reach all three. For `track` it is "smart_context:track".
  const std::string key = "smart_context:" + *name;

  // Asked before `ready`, so a digest already cached is answered even when no service is
  // configured.
  if (services.load_cached_digest) {
    if (auto cached = services.load_cached_digest(state, key))
      return fmt::format("Smart Context (local cache): '{}'\n\n{}{}", *name, *cached, connections);
  }
  if (!services.ready(state)) {
    // Without a service the answer is the symbol's code and its connections, and nothing is
    // stored.
    auto code = handlers_core::handle_code_get(state, {{"name", *name}});
    if (!code) return code;
    return *code + connections;
  }
  // The memory search is optional: a failed request or a reply of another shape falls through to a
  // fresh digest.
  if (services.memos_request) {
    const nlohmann::json body{{"user_id", "claude-code"},
                              {"conversation_id", local_memory::digest_conversation(state.root)},
                              {"text", "code-digest " + key},
                              {"limit", 3},
                              {"relativity", 0.7}};
    const std::string call_key = services.call_key ? services.call_key(state) : std::string();
    if (auto found = services.memos_request(state, "/search/memory", call_key, body)) {
      // Points into `found`, so it may be used only inside this block. It stays null unless the
      // reply holds an object "data" with "memories" in it.
      const nlohmann::json* memories = nullptr;
      if (found->is_object())
        if (auto data = found->find("data"); data != found->end() && data->is_object())
          if (auto listed = data->find("memories"); listed != data->end()) memories = &*listed;
      // Of the up to three memories requested only the first is looked at, and it is taken only
      // when its text contains the whole key.
      if (memories && memories->is_array() && !memories->empty() && memories->front().is_object()) {
        auto content = memories->front().find("content");
        if (content != memories->front().end() && content->is_string() &&
            content->get<std::string>().find(key) != std::string::npos)
          return fmt::format("Smart Context (cached): '{}'\n\n{}{}", *name, content->get<std::string>(), connections);
      }
    }
  }
  auto context_text = handlers_core::handle_code_context(state, {{"name", *name}, {"compact", true}});
  if (!context_text) return context_text;
  auto digest = services.cloud_digest(state, *context_text, question);
  // Unlike `answer_or_raw`, a failed digest here is returned as an error, without the gathered
  // text.
  if (!digest) return std::unexpected(digest.error());
  // The digest is stored without the connections. They are read anew on each call, so a cached
  // answer still shows the callers and callees the graph holds now.
  if (services.cloud_store_digest) services.cloud_store_digest(state, key, *digest);
  return fmt::format("Smart Context: '{}'\nQ: {}\n\n{}{}", *name, question, *digest, connections);
}

}  // namespace handlers_smart

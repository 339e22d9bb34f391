// `code_memory`; see memory_tool.h.
#include "tools/memory/memory_tool.h"

#include <cstdlib>
#include <shared_mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/confine_path.h"
#include "base/json_text.h"
#include "base/process.h"
#include "base/text.h"
#include "memory/http_client.h"
#include "memory/note_kinds.h"
#include "tools/memory/cloud_client.h"
#include "tools/memory/local_memory_actions.h"

namespace handlers_memory {
namespace {

using nlohmann::json;

// Names the environment variable route_memory_action reads on every routing decision. It is handed
// to getenv through data(), which works only because the view covers a whole string literal and so
// ends in a null byte; a view cut from a longer text would not.
constexpr std::string_view kPreferSetting = "CV_MEMOS_PREFER";
// Appended directly to a finished local result, so it brings its own blank line. It can state that
// cloud memory is not configured because route_memory_action sends any other cloud=true action it
// could have kept local to the cloud whenever the cloud is available.
constexpr std::string_view kCloudAskedButLocalNote =
    "\n\n(cloud=true was asked, but cloud memory is not configured: this used the local store of this machine only. "
    "Set CV_MEMOS_SELF_HOSTED, or CV_MEMOS_KEY and CV_MEMOS_ENDPOINT, for memory shared across machines.)";

// Trailing slashes go because kb_upload appends a path that starts with one.
std::string http_client_base(const mcp::McpServerState& state) {
  return http_client::trim_trailing_slashes(state.memory.endpoint);
}

// The match is exact and case-sensitive, so "Save" is not "save".
bool is_one_of(std::string_view action, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, action) != names.end();
}

// A value of another type counts as absent, while an empty string is returned as an empty string.
// cloud_save depends on that difference for the category.
std::optional<std::string> text_argument(const json& arguments, const char* key) {
  if (!arguments.contains(key) || !arguments[key].is_string()) return std::nullopt;
  return arguments[key].get<std::string>();
}

// Elements that are not strings are dropped without an error: ["a", 3, "b"] gives a and b, and [3]
// gives an empty list, which callers such as cloud_delete then report as a missing argument.
std::vector<std::string> text_elements(const json& arguments, const char* key) {
  std::vector<std::string> texts;
  if (arguments.contains(key) && arguments[key].is_array())
    for (const auto& element : arguments[key])
      if (element.is_string()) texts.push_back(element.get<std::string>());
  return texts;
}

// Only a real JSON boolean counts. The string "true" or the number 1 gives the fallback.
bool bool_or(const json& arguments, const char* key, bool fallback) {
  return arguments.contains(key) && arguments[key].is_boolean() ? arguments[key].get<bool>() : fallback;
}

// A non-negative JSON integer (a client may send 100 as signed or unsigned).
std::optional<std::uint64_t> unsigned_argument(const json& arguments, const char* key) {
  if (!arguments.contains(key)) return std::nullopt;
  const json& value = arguments[key];
  // The unsigned case comes first because a value above the signed 64-bit maximum would not
  // survive the signed read below. A negative number or a fraction such as 2.5 falls through both
  // tests and counts as not given, so the caller's default applies.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// Reads a nested string such as /data/task_id. The path is tested with contains first because at()
// throws when a step of it does not exist; a missing path and a value that is not a string both
// give the fallback.
std::string text_at(const json& value, const json::json_pointer& pointer, std::string_view fallback) {
  if (value.is_object() && value.contains(pointer) && value.at(pointer).is_string())
    return value.at(pointer).get<std::string>();
  return std::string(fallback);
}

// Safe to call on any list element the service sends, since a value that is not an object gives
// the fallback instead of throwing.
std::string member_text(const json& value, const char* key, std::string_view fallback = "") {
  if (value.is_object() && value.contains(key) && value[key].is_string()) return value[key].get<std::string>();
  return std::string(fallback);
}

// The body member that takes the project knowledge base: the argument as
// given when it is an array, else the project's one id, else nothing.
void set_kb_list(json& body, const char* member, const json& arguments, const char* argument,
                 mcp::McpServerState& state) {
  // An array given by the caller wins even when it is empty, so passing [] keeps the project's
  // knowledge base out of the request. A value that is not an array is treated as not given. With
  // neither an array nor a project id the member is left out of the body.
  if (arguments.contains(argument) && arguments[argument].is_array()) {
    body[member] = arguments[argument];
  } else if (auto kb = project_kb_id(state)) {
    body[member] = json::array({*kb});
  }
}

// "**key** " before a memory's details, or nothing when it has no key
// (a self-hosted service stores none): never an empty bold title.
std::string title_of(const json& entry) {
  const std::string key = member_text(entry, "memory_key");
  return key.empty() ? std::string() : fmt::format("**{}** ", key);
}

// A reply and the conversation it came from.
struct ConversationReply {
  json reply;
  // The scope that really answered, which may be the earlier one. cloud_recall and cloud_history
  // print this instead of the scope they first asked for.
  std::string conversation;
};

// Everything one cloud request needs, built once by cloud_action and passed to each handler. The
// state and the arguments are held by reference, so the object must not outlive the tool call.
struct CloudCall {
  mcp::McpServerState& state;
  const json& arguments;
  std::string key;
  // The conversation_id argument when the caller gave one, otherwise the project's scope.
  std::string conversation;
  std::string scope;
  // The scope older versions keyed this project by, when the call names no
  // conversation of its own: read while the project's scope holds nothing.
  std::optional<std::string> earlier;

  // A thin wrapper that adds the state and the key. An error here means that no usable JSON came
  // back; a refusal by the service arrives as a reply, which is why most callers go on to test
  // reply_ok.
  std::expected<json, std::string> post(std::string_view path, const json& body) const {
    return memos_request(state, path, key, body);
  }

  // The reply for the call's conversation or, when that reply holds
  // nothing (`empty`), the earlier scope's reply when it holds something:
  // conversations stored before the scope was keyed by path stay
  // readable, and nothing is copied or moved on the service.
  template <class Empty>
  std::expected<ConversationReply, std::string> post_reading_earlier(std::string_view path, json body,
                                                                     Empty empty) const {
    // The body is taken by value because conversation_id is set here and may be replaced for the
    // second request. Callers therefore leave that member out or let it be overwritten.
    body["conversation_id"] = conversation;
    auto reply = post(path, body);
    if (!reply) return std::unexpected(reply.error());
    // A failed first request has already returned, so the second one is sent only after a reply
    // that holds nothing. There are at most two requests for each call.
    if (earlier && empty(*reply)) {
      body["conversation_id"] = *earlier;
      // An error or an empty reply from the earlier scope is not reported. The first reply then
      // stands, and the user sees an ordinary empty result for the current scope.
      if (auto older = post(path, body); older && !empty(*older)) return ConversationReply{*older, *earlier};
    }
    return ConversationReply{*reply, conversation};
  }
};

// The pointer refers into the reply, so the reply must outlive it. Null means that there is no
// data member; a member holding JSON null still gives a pointer, so callers check the type of what
// it points to before reading it.
const json* data_of(const json& reply) {
  return reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
}

// Stores the text as one user message. The kind is settled before the body is built because it
// travels as a tag, and a category that note_kinds rejects ends the call before anything is sent.
mcp::ToolResult cloud_save(const CloudCall& call) {
  auto text = text_argument(call.arguments, "text");
  if (!text) return std::unexpected("Missing text to save");
  std::vector<std::string> tags = text_elements(call.arguments, "tags");
  std::optional<std::string> kind;
  auto category = text_argument(call.arguments, "category");
  // There are three cases. A category with visible text must pass note_kinds. A missing one, or
  // one of blanks only, has its kind worked out from the text. Exactly "" fails both conditions,
  // so kind stays unset and no cat: tag is added.
  if (category && !base::trim_white_space(*category).empty()) {
    auto checked = local_memory::note_kinds(*category);
    if (!checked) return std::unexpected(checked.error().message());
    kind = *checked;
  } else if (!category || !category->empty()) {
    // The heuristics are the fallback for when classify_note gives no answer, so this branch ends
    // with a kind either way.
    kind = local_memory::classify_note(*text);
    if (!kind) kind = std::string(local_memory::note_kind_heuristics(*text));
  }
  if (kind) tags.push_back("cat:" + *kind);
  json body{{"conversation_id", call.conversation},
            {"messages", json::array({{{"content", *text}, {"role", "user"}}})},
            {"user_id", kCloudUserId}};
  // With no tags from the caller and no kind, the member is left out instead of being sent as an
  // empty list.
  if (!tags.empty()) body["tags"] = tags;
  if (call.arguments.contains("allow_public") && call.arguments["allow_public"].is_boolean())
    body["allow_public"] = call.arguments["allow_public"];
  set_kb_list(body, "allow_knowledgebase_ids", call.arguments, "knowledgebase_ids", call.state);
  auto reply = call.post("/add/message", body);
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply))
    return std::unexpected(fmt::format("Cloud memory save failed: {}", reply_message(*reply, "unknown error")));
  const auto kb = project_kb_id(call.state);
  return fmt::format("Memorized (task: {}): \"{}\"\nProject: {}{}", text_at(*reply, json::json_pointer("/data/task_id"), "sync"),
                     cut_text(*text, 100), call.conversation, kb ? fmt::format(" | KB: {}", *kb) : "");
}

// Searches the conversation for the text, or for a general phrase when none is given, so that a
// recall without arguments still returns project context. The result names the conversation that
// answered, which can be the earlier scope.
mcp::ToolResult cloud_recall(const CloudCall& call) {
  const std::string query =
      text_argument(call.arguments, "text").value_or("project context preferences decisions fixes patterns");
  // The default is 9 and the ceiling 25: a limit of 100 becomes 25, while -3 or "5" is not
  // accepted as a number and gives 9. A limit of 0 is passed on as it is.
  const std::uint64_t limit = std::min<std::uint64_t>(unsigned_argument(call.arguments, "limit").value_or(9), 25);
  const double relativity = call.arguments.contains("relativity") && call.arguments["relativity"].is_number()
                                ? call.arguments["relativity"].get<double>()
                                : 0.5;
  json body{{"conversation_id", call.conversation},
            {"include_preference", bool_or(call.arguments, "include_preferences", true)},
            {"include_skill", bool_or(call.arguments, "include_skills", false)},
            {"include_tool_memory", bool_or(call.arguments, "include_tools", false)},
            {"memory_limit_number", limit},
            {"preference_limit_number", 25},
            {"query", query},
            {"relativity", relativity},
            {"skill_limit_number", 25},
            {"tool_memory_limit_number", 25},
            {"user_id", kCloudUserId}};
  set_kb_list(body, "knowledgebase_ids", call.arguments, "knowledgebase_ids", call.state);
  // Here a reply is empty when cloud_memories_found sees nothing in its data, not when data is
  // missing alone. A well-formed reply without hits therefore also leads to the earlier scope.
  auto answer = call.post_reading_earlier("/search/memory", body, [&](const json& reply) {
    const json* data = data_of(reply);
    return !data || !cloud_memories_found(call.state, *data);
  });
  if (!answer) return std::unexpected(answer.error());
  const json* data = data_of(answer->reply);
  if (!data) return std::unexpected("No data in response");
  return format_cloud_memories(call.state, *data, answer->conversation, query);
}

// Lists one page of stored memories, then preferences and tool memories when there are any. The
// service's layout is not relied on: each level is tested for its type before it is read, and
// absent fields print as empty text or zero.
mcp::ToolResult cloud_browse(const CloudCall& call) {
  const std::uint64_t page = unsigned_argument(call.arguments, "page").value_or(1);
  const std::uint64_t size = std::min<std::uint64_t>(unsigned_argument(call.arguments, "limit").value_or(10), 50);
  json body{{"include_preference", bool_or(call.arguments, "include_preferences", true)},
            {"include_tool_memory", bool_or(call.arguments, "include_tools", true)},
            {"page", page},
            {"size", size},
            {"user_id", kCloudUserId}};
  // A self-hosted service keeps memories per conversation (save sends it):
  // browse the same one, or it lists another, empty, namespace.
  std::expected<json, std::string> reply = std::unexpected(std::string());
  if (call.state.memory.self_hosted) {
    // Only memory_detail_list decides whether the earlier scope is tried. A reply that holds
    // preferences but no memories counts as empty here.
    auto answer = call.post_reading_earlier("/get/memory", body, [](const json& got) {
      const json* data = data_of(got);
      return !data || !data->is_object() || !data->contains("memory_detail_list") ||
             !(*data)["memory_detail_list"].is_array() || (*data)["memory_detail_list"].empty();
    });
    if (answer) reply = std::move(answer->reply);
    else reply = std::unexpected(answer.error());
  } else {
    // No conversation_id is sent on this path, so the listing is asked for by user alone and the
    // earlier scope plays no part.
    reply = call.post("/get/memory", body);
  }
  if (!reply) return std::unexpected(reply.error());
  if (!reply->is_object() || !reply->contains("data")) return std::unexpected("No data in response");
  const json& data = (*reply)["data"];
  // Reads a paging number from data, or gives the fallback when it is missing or not an unsigned
  // integer. The header thus shows the requested page when the service does not report the current
  // one.
  auto count = [&](const char* key, std::uint64_t fallback) {
    return data.is_object() && data.contains(key) && data[key].is_number_unsigned() ? data[key].get<std::uint64_t>()
                                                                                     : fallback;
  };
  std::string out = fmt::format("Memory Store (page {}/{}, {} total)\n\n", count("current", page), count("pages", 0),
                                count("total", 0));
  if (data.is_object() && data.contains("memory_detail_list") && data["memory_detail_list"].is_array()) {
    const json& list = data["memory_detail_list"];
    out += fmt::format("## Memories ({})\n", list.size());
    for (const auto& entry : list) {
      const double confidence =
          entry.is_object() && entry.contains("confidence") && entry["confidence"].is_number() ? entry["confidence"].get<double>() : 0.0;
      out += fmt::format("- {}[id:{} type:{} conf:{:.2f} {}]\n", title_of(entry), member_text(entry, "id"),
                         member_text(entry, "memory_type"), confidence, member_text(entry, "status"));
      // The text is taken from memory_value, and from memory only when memory_value is missing or
      // not a string. An empty memory_value is printed as it is.
      const std::string value = entry.is_object() && entry.contains("memory_value") && entry["memory_value"].is_string()
                                    ? entry["memory_value"].get<std::string>()
                                    : member_text(entry, "memory");
      out += fmt::format("  {}\n", value);
      const auto tags = entry.is_object() ? text_elements(entry, "tags") : std::vector<std::string>{};
      if (!tags.empty())
        out += fmt::format("  tags: {} | conv: {}\n", fmt::join(tags, ", "), member_text(entry, "conversation_id"));
    }
    out += "\n";
  }
  // Unlike the memories section, which prints its heading even with a count of 0, this section and
  // the next are left out when their lists are empty.
  if (data.is_object() && data.contains("preference_detail_list") && data["preference_detail_list"].is_array() &&
      !data["preference_detail_list"].empty()) {
    out += fmt::format("## Preferences ({})\n", data["preference_detail_list"].size());
    for (const auto& entry : data["preference_detail_list"])
      out += fmt::format("- [{}|id:{}] {}\n", member_text(entry, "preference_type"), member_text(entry, "id"),
                         member_text(entry, "preference"));
    out += "\n";
  }
  if (data.is_object() && data.contains("tool_memory_detail_list") && data["tool_memory_detail_list"].is_array() &&
      !data["tool_memory_detail_list"].empty()) {
    out += fmt::format("## Tool Memories ({})\n", data["tool_memory_detail_list"].size());
    for (const auto& entry : data["tool_memory_detail_list"])
      out += fmt::format("- [id:{}] {}\n", member_text(entry, "id"), member_text(entry, "memory_value"));
    out += "\n";
  }
  return out;
}

// Deletes by id and reports as much as the service reveals. A reply with a count gives an exact
// answer; a reply without one is taken at its word, and every id that was sent is listed as
// deleted.
mcp::ToolResult cloud_delete(const CloudCall& call) {
  const auto ids = text_elements(call.arguments, "memory_ids");
  if (ids.empty()) return std::unexpected("Missing memory_ids. Use recall/browse first to find IDs.");
  // With the user, as every other request carries it: the self-hosted
  // service deletes within the user's store, and without one it looked in
  // an anonymous store that holds none of them.
  auto reply = call.post("/delete/memory", json{{"memory_ids", ids}, {"user_id", kCloudUserId}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply))
    return std::unexpected(fmt::format("Cloud memory delete failed: {}", reply_message(*reply, "unknown error")));
  // A service that counts what it removed (the self-hosted one) takes ids
  // that match nothing without an error: "Deleted 1 memories" was said for
  // an id that deleted nothing, and the memory stayed.
  const json* data = nullptr;
  if (reply->is_object())
    if (auto found = reply->find("data"); found != reply->end()) data = &*found;
  // Without an unsigned deleted count control falls to the last return. With three ids, a count of
  // 0 is an error, 2 gives "Deleted 2 of 3 memories", and 3 also reaches the last return.
  if (data && data->is_object() && data->contains("deleted") && (*data)["deleted"].is_number_unsigned()) {
    const auto deleted = (*data)["deleted"].get<std::uint64_t>();
    if (deleted == 0)
      return std::unexpected(fmt::format("No memory deleted: none has the id {}. Use recall/browse first to find IDs.",
                                         fmt::join(ids, ", ")));
    if (deleted < ids.size())
      return fmt::format("Deleted {} of {} memories: {} (the others matched no memory)", deleted, ids.size(),
                         fmt::join(ids, ", "));
  }
  return fmt::format("Deleted {} memories: {}", ids.size(), fmt::join(ids, ", "));
}

// Sends a correction in plain language as feedback on the conversation. The request carries no
// memory id, so the caller cannot choose which memory changes.
mcp::ToolResult cloud_update(const CloudCall& call) {
  auto text = text_argument(call.arguments, "text");
  if (!text) return std::unexpected("Missing text. Describe correction in natural language.");
  auto reply = call.post("/add/feedback", json{{"conversation_id", call.conversation},
                                               {"feedback_content", *text},
                                               {"user_id", kCloudUserId}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply))
    return std::unexpected(fmt::format("Cloud memory update failed: {}", reply_message(*reply, "unknown error")));
  return fmt::format("Memory updated (task: {}): \"{}\"", text_at(*reply, json::json_pointer("/data/task_id"), "n/a"),
                     cut_text(*text, 100));
}

// Uses a small search as a probe, then asks for a page of size 1 just to read the total. A request
// that fails outright is a tool error, but a refusal by the service is returned as ordinary status
// text, since reporting it is what the action is for.
mcp::ToolResult cloud_status(const CloudCall& call) {
  auto probe = call.post("/search/memory", json{{"query", "status check"}, {"user_id", kCloudUserId}});
  if (!probe) return std::unexpected(probe.error());
  if (!reply_ok(*probe)) return fmt::format("Corvane Cloud: error — {}\n", reply_message(*probe, "unknown"));
  std::string total = "unknown";
  json count_body{{"page", 1}, {"size", 1}, {"user_id", kCloudUserId}};
  // The same rule as in cloud_browse: a self-hosted service is asked about the conversation that
  // save writes to, so the total matches what browse lists.
  if (call.state.memory.self_hosted) count_body["conversation_id"] = call.conversation;
  // The total is optional. If this request fails or its reply has another shape, the status is
  // still reported, with "unknown" in its place.
  if (auto counted = call.post("/get/memory", count_body)) {
    const json::json_pointer at("/data/total");
    // Totals from 2 to the power of 63 upwards do not fit a signed 64-bit integer and are shown as
    // "unknown".
    if (counted->is_object() && counted->contains(at) && counted->at(at).is_number_unsigned() &&
        counted->at(at).get<std::uint64_t>() < (std::uint64_t{1} << 63))
      total = std::to_string(counted->at(at).get<std::uint64_t>());
  }
  const auto kb = project_kb_id(call.state);
  // Only a key that was sent and accepted is "valid"; a self-hosted
  // service may take requests without one.
  const std::string key = call.key.empty() ? "none (the service takes requests without one)" : "valid";
  return fmt::format("Corvane Cloud: connected\nAPI key: {}\nTotal memories: {}\nProject: {}\n{}\n", key, total,
                     call.conversation, kb ? fmt::format("Project KB: {}", *kb) : "Project KB: not created yet");
}

// Asks the service a question within the conversation. Model and system prompt are sent only when
// given, and streaming is turned off because the reply is read as one JSON document.
mcp::ToolResult cloud_chat(const CloudCall& call) {
  auto text = text_argument(call.arguments, "text");
  if (!text) return std::unexpected("Missing text (your question/message)");
  json body{{"add_message_on_answer", true},
            {"conversation_id", call.conversation},
            {"include_preference", true},
            {"preference_limit_number", 25},
            {"query", *text},
            {"stream", false},
            {"user_id", kCloudUserId}};
  if (auto model = text_argument(call.arguments, "model")) body["model_name"] = *model;
  if (auto prompt = text_argument(call.arguments, "system_prompt")) body["system_prompt"] = *prompt;
  // This list and allow_knowledgebase_ids below are separate arguments, and each falls back to the
  // project's knowledge base on its own. Giving one does not change the other.
  set_kb_list(body, "knowledgebase_ids", call.arguments, "knowledgebase_ids", call.state);
  if (bool_or(call.arguments, "include_tools", false)) {
    body["include_tool_memory"] = true;
    body["tool_memory_limit_number"] = 10;
  }
  // The array is passed on unchanged, unlike in cloud_save, where elements that are not strings
  // are dropped.
  if (call.arguments.contains("tags") && call.arguments["tags"].is_array()) body["tags"] = call.arguments["tags"];
  set_kb_list(body, "allow_knowledgebase_ids", call.arguments, "allow_knowledgebase_ids", call.state);
  auto reply = call.post("/chat", body);
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("Cloud chat failed: {}", reply_message(*reply, "unknown error")));
  std::optional<std::string> answer;
  // The first of these members that exists ends the search, whatever it holds. If data has an
  // empty answer and also a content, content is not looked at, and the raw data is printed below
  // instead.
  for (const char* pointer : {"/data/answer", "/data/content", "/data/response"}) {
    const json::json_pointer at(pointer);
    if (!reply->contains(at)) continue;
    if (reply->at(at).is_string() && !reply->at(at).get<std::string>().empty()) answer = reply->at(at).get<std::string>();
    break;
  }
  std::string rule;
  // Built by appending because the line character takes several bytes in UTF-8, so the string
  // constructor that repeats a single char cannot make it.
  for (int i = 0; i < 50; ++i) rule += "─";
  std::string out = fmt::format("Corvane Cloud chat [{}]\n{}\n\n", call.conversation, rule);
  if (answer) out += *answer + "\n";
  else out += fmt::format("Raw response: {}\n", reply->contains("data") ? (*reply)["data"].dump(2) : "{}");
  return out;
}

// Shows the latest exchange of messages the service returns, 10 by default and 50 at most, reading
// the earlier scope when the current one has none. Message text is shortened to 200 to keep the
// listing readable.
mcp::ToolResult cloud_history(const CloudCall& call) {
  const std::uint64_t limit = std::min<std::uint64_t>(unsigned_argument(call.arguments, "limit").value_or(10), 50);
  auto answer = call.post_reading_earlier(
      "/get/message", json{{"message_limit_number", limit}, {"user_id", kCloudUserId}}, [](const json& got) {
        const json* data = data_of(got);
        return !data || !data->is_object() || !data->contains("message_detail_list") ||
               !(*data)["message_detail_list"].is_array() || (*data)["message_detail_list"].empty();
      });
  if (!answer) return std::unexpected(answer.error());
  // The conversation that answered, so the heading and both "nothing found" texts name the scope
  // the result belongs to.
  const std::string& conversation = answer->conversation;
  const json* found = data_of(answer->reply);
  if (!found) return std::unexpected("No data in response");
  const json& data = *found;
  if (!data.is_object() || !data.contains("message_detail_list") || !data["message_detail_list"].is_array())
    return fmt::format("No messages found for '{}'.\n", conversation);
  const json& messages = data["message_detail_list"];
  if (messages.empty()) return fmt::format("No conversation history for project '{}'.\n", conversation);
  std::string out = fmt::format("Conversation history ({}, {} messages):\n\n", conversation, messages.size());
  for (const auto& message : messages) {
    // A create_time that is missing or not an unsigned integer prints as 0, and the message is
    // still shown.
    const std::uint64_t time = message.is_object() && message.contains("create_time") &&
                                       message["create_time"].is_number_unsigned()
                                   ? message["create_time"].get<std::uint64_t>()
                                   : 0;
    out += fmt::format("[{}] {}: {}\n", time, member_text(message, "role", "?"),
                       cut_text(member_text(message, "content"), 200));
  }
  return out;
}

mcp::ToolResult cloud_task_status(const CloudCall& call) {
  auto task = text_argument(call.arguments, "task_id");
  if (!task) return std::unexpected("Missing task_id");
  auto reply = call.post("/get/status", json{{"task_id", *task}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("Status check failed: {}", reply_message(*reply, "unknown")));
  // The reply's data is a list and the first element answers for the task:
  // {"data":[{"status":"done"}]} prints "done", and an empty list prints "unknown".
  return fmt::format("Task {}: {}", *task, text_at(*reply, json::json_pointer("/data/0/status"), "unknown"));
}

mcp::ToolResult kb_create(const CloudCall& call) {
  auto name = text_argument(call.arguments, "text");
  if (!name) return std::unexpected("Missing text (knowledge base name)");
  auto reply = call.post("/create/knowledgebase",
                         json{{"description", text_argument(call.arguments, "description").value_or("")},
                              {"knowledgebase_name", *name}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("KB create failed: {}", reply_message(*reply, "unknown error")));
  // The fallback "unknown" also serves as the sign that the service returned no id. The test below
  // relies on it to avoid adopting a placeholder as the project's knowledge base.
  const std::string id = text_at(*reply, json::json_pointer("/data/id"), "unknown");
  std::string out = fmt::format("Knowledge base created: \"{}\" (id: {})", *name, id);
  // Only a created id becomes the project's, and only when none is set yet:
  // the answer says which happened.
  if (id != "unknown" && adopt_project_kb_id(call.state, id))
    out += "\nSet as project KB — all save/recall/chat now auto-scoped to this KB.";
  else if (auto kept = project_kb_id(call.state))
    out += fmt::format("\nThe project KB stays {}.", *kept);
  return out;
}

// A path curl's form syntax reads whole: no quote, backslash or line break.
bool quotable_form_path(std::string_view path) {
  return path.find_first_of("\"\\\n\r") == std::string_view::npos;
}

// Sends one project file to a knowledge base through a curl child process. All checks on target
// and path come before the process is started, and later steps use the confined path, not the text
// the caller gave.
mcp::ToolResult kb_upload(const CloudCall& call, mcp::RequestContext& context) {
  auto file_path = text_argument(call.arguments, "file_path");
  if (!file_path) return std::unexpected("Missing file_path (local path to PDF/DOCX/TXT/MD/JSON)");
  auto ids = text_elements(call.arguments, "knowledgebase_ids");
  // Only the first id is used, since an upload goes to one knowledge base. Without ids the
  // project's own is the target.
  std::optional<std::string> target = ids.empty() ? project_kb_id(call.state) : std::optional(ids.front());
  if (!target) return std::unexpected("No KB specified and no project KB exists. Run kb_create first.");
  // Only the project's own files leave the machine, and only regular ones.
  auto confined = base::confine_to_root(call.state.root, *file_path);
  if (!confined) return std::unexpected(fmt::format("Refusing to upload {}: {}", *file_path, confined.error().message()));
  // With an error_code the test returns false for a file that is missing or cannot be examined,
  // instead of throwing, so those cases get the same refusal as a directory.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*confined, error))
    return std::unexpected(fmt::format("Refusing to upload {}: not a regular file", *file_path));
  if (!quotable_form_path(confined->native()))
    return std::unexpected(fmt::format("Refusing to upload {}: the path holds a quote, backslash or line break", *file_path));

  base::ProcessRequest request;
  // The argument "-H @-" makes curl read headers from standard input. The file path is quoted
  // because curl's -F syntax would otherwise end it at a comma or semicolon, and --form-string
  // sends the id literally, so a leading @ or < in it is not taken as a file to read.
  request.argv = {"curl", "-s", "-X", "POST",
                  http_client_base(call.state) + "/add/knowledgebase-file",
                  "-H", "@-",
                  "-F", fmt::format("file=@\"{}\"", confined->native()),
                  "--form-string", fmt::format("knowledgebase_id={}", *target)};
  // The key reaches curl on its standard input, never in its arguments.
  request.stdin_data = call.key.empty() ? std::string("\n") : fmt::format("Authorization: Token {}\n", call.key);
  // The child is given two minutes, which leaves room for large documents on a slow connection.
  request.timeout = std::chrono::seconds(120);
  auto output = context.run_child(request);
  if (!output) return std::unexpected(fmt::format("curl failed: {}", output.error().message()));
  // Curl is run without -f, so an HTTP error still delivers its body here and is judged by
  // reply_ok. Output that is not JSON at all is shown raw, converted first so that stray bytes
  // cannot break the message.
  const json reply = base::parse_json_or_discarded(output->stdout_text);
  if (reply.is_discarded())
    return std::unexpected(fmt::format("Invalid response: {} — raw: {}", json_error_text(output->stdout_text),
                                       base::lossy_utf8(output->stdout_text)));
  if (!reply_ok(reply)) return std::unexpected(fmt::format("KB upload failed: {}", reply_message(reply, "unknown error")));
  std::string files = "unknown";
  // A successful reply whose data is not a list still counts as an upload, with "unknown" in place
  // of the file summaries.
  if (reply.contains("data") && reply["data"].is_array()) {
    std::vector<std::string> summaries;
    for (const auto& file : reply["data"]) summaries.push_back(kb_file_summary(file));
    files = fmt::format("{}", fmt::join(summaries, ", "));
  }
  return fmt::format("Uploaded to KB '{}': {}", *target, files);
}

// Looks up files by id within one knowledge base. Both arguments are required, with no fallback to
// the project's knowledge base, and only the first knowledge base id is used.
mcp::ToolResult kb_files(const CloudCall& call) {
  const auto ids = text_elements(call.arguments, "knowledgebase_ids");
  if (ids.empty()) return std::unexpected("Missing knowledgebase_ids.");
  const auto files = text_elements(call.arguments, "file_ids");
  if (files.empty()) return std::unexpected("Missing file_ids. File IDs are returned by kb_upload. Save them for later use.");
  auto reply = call.post("/get/knowledgebase-file", json{{"file_ids", files}, {"knowledgebase_id", ids.front()}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("KB files failed: {}", reply_message(*reply, "unknown")));
  const json::json_pointer at("/data/file_detail_list");
  // A missing list and an empty one are both a normal result, not an error.
  if (!reply->contains(at) || !reply->at(at).is_array() || reply->at(at).empty()) return "No files found.\n";
  const json& list = reply->at(at);
  std::string out = fmt::format("Knowledge base files ({}):\n\n", list.size());
  for (const auto& file : list)
    out += fmt::format("- {} [id:{} size:{}MB status:{}]\n", member_text(file, "name", "unnamed"), member_text(file, "id"),
                       member_text(file, "size", "?"), member_text(file, "status"));
  return out;
}

// The id to delete comes in the text argument, not in knowledgebase_ids, and there is no default,
// so the project's knowledge base is not deleted merely because an id was left out.
mcp::ToolResult kb_delete(const CloudCall& call) {
  auto id = text_argument(call.arguments, "text");
  if (!id) return std::unexpected("Missing text (knowledge base ID to delete)");
  auto reply = call.post("/delete/knowledgebase", json{{"knowledgebase_id", *id}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("KB delete failed: {}", reply_message(*reply, "unknown")));
  return fmt::format("Knowledge base '{}' deleted.", *id);
}

// Removes files from one knowledge base, the first id given. The number in the answer counts the
// ids that were sent; the reply is checked for success but not for how many files matched.
mcp::ToolResult kb_delete_file(const CloudCall& call) {
  const auto files = text_elements(call.arguments, "file_ids");
  if (files.empty()) return std::unexpected("Missing file_ids. Use kb_files to find IDs first.");
  const auto ids = text_elements(call.arguments, "knowledgebase_ids");
  if (ids.empty()) return std::unexpected("Missing knowledgebase_ids.");
  auto reply = call.post("/delete/knowledgebase-file", json{{"file_ids", files}, {"knowledgebase_id", ids.front()}});
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply)) return std::unexpected(fmt::format("KB file delete failed: {}", reply_message(*reply, "unknown")));
  return fmt::format("Deleted {} file(s) from KB '{}'.", files.size(), ids.front());
}

mcp::ToolResult cloud_action(mcp::McpServerState& state, const json& arguments, const std::string& action,
                             const std::string& scope, mcp::RequestContext& context) {
  // An action no memory knows is named as such: "cloud memory unavailable"
  // would send the user to set up a service that knows it no better.
  if (!is_one_of(action, {"save", "recall", "browse", "delete", "update", "status", "chat", "history", "task_status",
                          "kb_create", "kb_upload", "kb_files", "kb_delete", "kb_delete_file"}))
    return std::unexpected(fmt::format(
        "Unknown action: '{}'. Actions: save|recall|chat|browse|delete|update|history|task_status|status | KB: "
        "kb_create|kb_upload|kb_files|kb_delete|kb_delete_file{}",
        action, cloud_available(state) ? "" : fmt::format(" (without cloud memory: {})", kLocalActions)));
  if (!cloud_available(state)) return std::unexpected(std::string(kCloudUnavailable));
  // An explicit conversation_id replaces the project's scope and also leaves earlier unset, so a
  // caller who names a conversation gets that one, even when it is empty.
  const auto named = text_argument(arguments, "conversation_id");
  CloudCall call{state, arguments, call_key(state), named.value_or(scope), scope,
                 named ? std::nullopt : earlier_memory_scope(state)};
  // This has to come before the handlers run, because save, recall and chat read the project's
  // knowledge base id while building their requests. The outcome is ignored on purpose: without a
  // knowledge base the action still works, just without that member.
  if (is_one_of(action, {"save", "chat", "recall", "browse"}) && !call.key.empty())
    (void)ensure_project_kb(state, call.key, scope);
  // The chain relies on the name check at the top, as its last return takes whatever is left. A
  // new action must be added both to that list and here, or it would run kb_delete_file.
  if (action == "save") return cloud_save(call);
  if (action == "recall") return cloud_recall(call);
  if (action == "browse") return cloud_browse(call);
  if (action == "delete") return cloud_delete(call);
  if (action == "update") return cloud_update(call);
  if (action == "status") return cloud_status(call);
  if (action == "chat") return cloud_chat(call);
  if (action == "history") return cloud_history(call);
  if (action == "task_status") return cloud_task_status(call);
  if (action == "kb_create") return kb_create(call);
  if (action == "kb_upload") return kb_upload(call, context);
  if (action == "kb_files") return kb_files(call);
  if (action == "kb_delete") return kb_delete(call);
  return kb_delete_file(call);  // the last of the known actions
}

}  // namespace

// Decides where an action runs without running it. Given the same environment the answer depends
// only on the three arguments. The sole error is a knowledge base action without cloud memory,
// since those have no local form.
std::expected<MemoryRoute, std::string> route_memory_action(std::string_view action, bool cloud_argument,
                                                            bool cloud_is_available) {
  // Tested first so that neither cloud=true nor the environment setting can send it away; it works
  // on the local graph.
  if (action == "related") return MemoryRoute::Local;
  if (is_one_of(action, {"save", "list", "gc", "todos", "complete", "recall", "browse", "delete", "status"})) {
    // The argument can only turn the cloud on. Passing cloud=false is the same as leaving it out,
    // and the environment setting below can still choose the cloud.
    if (cloud_is_available && cloud_argument) return MemoryRoute::Cloud;
    const char* prefer = std::getenv(kPreferSetting.data());
    // The value is compared in lower case, so "Cloud" and "CLOUD" count too. Any other value, or
    // none, means local.
    if (cloud_is_available && prefer && base::ascii_lower(prefer) == "cloud") return MemoryRoute::Cloud;
    return MemoryRoute::Local;
  }
  if (is_one_of(action, {"kb_create", "kb_upload", "kb_files", "kb_delete", "kb_delete_file"})) {
    if (cloud_is_available) return MemoryRoute::Cloud;
    return std::unexpected(fmt::format(
        "code_memory action '{}' needs cloud memory (set CV_MEMOS_SELF_HOSTED, or CV_MEMOS_KEY and "
        "CV_MEMOS_ENDPOINT). Local-supported actions: {}.",
        action, kLocalActions));
  }
  // Reached by chat, update, history and task_status, and by names that are not known at all. They
  // go on to cloud_action even without a configured service, because it is the one that tells an
  // unknown action from an unavailable one.
  return MemoryRoute::Cloud;
}

// Describes one uploaded file on a line. The size is the first numeric value among sizeMB and
// size; one of another type is passed over, and with neither it prints 0.00. For example name
// a.pdf, id 7, sizeMB 1.5 and status ready give "a.pdf (id:7, 1.50MB, ready)".
std::string kb_file_summary(const json& file) {
  double size = 0.0;
  for (const char* key : {"sizeMB", "size"})
    if (file.is_object() && file.contains(key) && file[key].is_number()) {
      size = file[key].get<double>();
      break;
    }
  return fmt::format("{} (id:{}, {:.2f}MB, {})", member_text(file, "name", "?"), member_text(file, "id", "?"), size,
                     member_text(file, "status", "?"));
}

// The entry point of the tool. It reads the action, lets route_memory_action choose a side, and
// hands the call to cloud_action or handle_code_memory. The cloud branch returns before any lock
// is taken here, so a slow service does not hold up work on the backend.
mcp::ToolResult code_memory(mcp::McpServerState& state, const json& arguments, mcp::RequestContext& context) {
  if (!arguments.is_object() || !arguments.contains("action") || !arguments["action"].is_string())
    return std::unexpected("Missing action");
  const std::string action = arguments["action"].get<std::string>();
  const std::string scope = memory_scope(state);
  const bool cloud_asked = bool_or(arguments, "cloud", false);
  auto route = route_memory_action(action, cloud_asked, cloud_available(state));
  if (!route) return std::unexpected(route.error());
  if (*route == MemoryRoute::Cloud) return cloud_action(state, arguments, action, scope, context);
  // Held until the function returns, because store points into the backend and handle_code_memory
  // uses it throughout. Releasing it earlier would let the backend be replaced while the pointer
  // is in use.
  std::shared_lock lock(state.backend_lock);
  // Null when there is no backend, and the local action is still run in that case.
  datalog_store::DatalogStore* store = state.backend ? state.backend->embedded_store() : nullptr;
  auto local_scope = local_memory_scope(state);
  if (!local_scope) return std::unexpected(local_scope.error().one_line());
  auto result = handle_code_memory(state, arguments, action, *local_scope, store, context.connection());
  // The call still runs locally, so nothing is lost, but an agent that asked
  // for memory shared across machines must not take a local save for one.
  if (result && cloud_asked && action != "related") *result += kCloudAskedButLocalNote;
  return result;
}

}  // namespace handlers_memory

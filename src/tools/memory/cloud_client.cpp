// The cloud memory client; see cloud_client.h.
#include "tools/memory/cloud_client.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/process.h"
#include "base/secret_redaction.h"
#include "base/state_files.h"
#include "base/text.h"
#include "mcp/checkpoint.h"
#include "mcp/text_functions.h"
#include "memory/http_client.h"
#include "memory/project_namespace.h"

namespace handlers_memory {
namespace {

// Talks to the memory service over HTTP with JSON bodies and keeps a local digest cache. Requests
// pass through memos_request, which rewrites path and body for a self-hosted service, follows
// redirects and turns failures into error texts; callers then judge the reply's own code with
// reply_ok. Search replies are rendered as Markdown sections by the lists they hold. The scope
// functions turn environment settings and the project root into a conversation name. Digests sit
// in a state file tied to a git commit, with a copy posted when the cloud is configured. The
// knowledge base id is shared state under kb_id_mutex.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Counts redirects followed, not requests: with 5, memos_request sends at most six requests, and a
// sixth redirect reply is reported as an HTTP error.
constexpr int kMaxRedirects = 5;

constexpr std::string_view kDigestSystemPrompt =
    "You are a code comprehension assistant. Read the provided code/data and answer the question concisely. Keep "
    "function names, parameter names, and key logic. Be precise and brief — your answer replaces reading raw code. "
    "Maximum 200 words.";

// "scheme://host:port" of an address, lower-cased: what decides whether a
// redirect still talks to the service the key was given for.
std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return base::ascii_lower(url);
  const std::size_t path_start = url.find_first_of("/?#", scheme_end + 3);
  return base::ascii_lower(url.substr(0, path_start));
}

// Missing keys, values of another type and non-objects all give an empty string, so the renderers
// can read a reply of unexpected shape without throwing.
std::string text_at(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return "";
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : "";
}

// Checks that the pointer resolves before calling at, which throws on a missing path. A score that
// is absent or not a number is therefore shown as 0.00.
double number_at(const nlohmann::json& value, const nlohmann::json::json_pointer& pointer) {
  if (!value.is_object() || !value.contains(pointer)) return 0.0;
  const auto& number = value.at(pointer);
  return number.is_number() ? number.get<double>() : 0.0;
}

// Tags that are not strings are dropped: ["a", 3, "b"] gives "  tags: a, b" and a line end. With
// no text tag left the whole line is omitted.
std::string tags_line(const nlohmann::json& tags) {
  std::vector<std::string> texts;
  if (tags.is_array())
    for (const auto& tag : tags)
      if (tag.is_string()) texts.push_back(tag.get<std::string>());
  if (texts.empty()) return "";
  return fmt::format("  tags: {}\n", fmt::join(texts, ", "));
}

// A textual memory_value wins even when it is empty; "memory" is read only when memory_value is
// absent or not text. A non-empty result proves that the item is an object, which hosted_sections
// relies on when it looks for tags.
std::string memory_text(const nlohmann::json& item) {
  if (item.is_object() && item.contains("memory_value") && item["memory_value"].is_string())
    return item["memory_value"].get<std::string>();
  return text_at(item, "memory");
}

// Each section is an array of groups and each group has its own memories array; the groups are
// flattened under one header. The order of the table is the order of the output.
void self_hosted_sections(const nlohmann::json& data, std::string& out) {
  using nlohmann::json;
  struct Section {
    const char* member;
    const char* header;
  };
  constexpr Section sections[] = {{"text_mem", "## Memories\n"},
                                  {"pref_mem", "## Preferences\n"},
                                  {"tool_mem", "## Tool Memories\n"},
                                  {"skill_mem", "## Skills\n"}};
  for (const Section& section : sections) {
    // The members are tested before they are read because operator[] on a const JSON object must
    // not be given a missing key.
    if (!data.contains(section.member) || !data[section.member].is_array()) continue;
    // Lives outside the group loop so that a section with several groups gets its header once. It
    // also decides whether the closing blank line is written.
    bool header = false;
    for (const auto& group : data[section.member]) {
      if (!group.is_object() || !group.contains("memories") || !group["memories"].is_array()) continue;
      const auto& memories = group["memories"];
      if (!memories.empty() && !header) {
        out += section.header;
        header = true;
      }
      for (const auto& item : memories) {
        const std::string text = text_at(item, "memory");
        if (text.empty()) continue;
        const std::string_view member = section.member;
        if (member == "text_mem") {
          // Falls back to an empty object, so a memory without metadata still prints, with
          // rel:0.00, conf:0.00 and an empty type.
          const json metadata = item.is_object() && item.contains("metadata") ? item["metadata"] : json::object();
          out += fmt::format("- [id:{} rel:{:.2f} conf:{:.2f} type:{} ref:{}]\n", text_at(item, "id"),
                             number_at(metadata, json::json_pointer("/relativity")),
                             number_at(metadata, json::json_pointer("/confidence")), text_at(metadata, "memory_type"),
                             text_at(item, "ref_id"));
          out += fmt::format("  {}\n", text);
          out += tags_line(metadata.is_object() && metadata.contains("tags") ? metadata["tags"] : json());
        } else if (member == "skill_mem") {
          out += fmt::format("- {}\n", text);
        } else {
          out += fmt::format("- [id:{}] {}\n", text_at(item, "id"), text);
        }
      }
    }
    if (header) out += "\n";
  }
}

// Reads the flat layout, where each list holds the items directly. Scores, type and tags sit on
// the item itself here, not under a metadata member.
void hosted_sections(const nlohmann::json& data, std::string& out) {
  using nlohmann::json;
  // Missing, non-array and empty lists all give null, so no header is written for them. The
  // pointer refers into data and is valid only while data lives.
  auto list = [&](const char* member) -> const json* {
    if (!data.contains(member) || !data[member].is_array() || data[member].empty()) return nullptr;
    return &data[member];
  };
  if (const json* items = list("preference_detail_list")) {
    out += "## Preferences\n";
    for (const auto& item : *items) {
      const std::string text = text_at(item, "preference");
      if (text.empty()) continue;
      out += fmt::format("- [{}|rel:{:.2f}|id:{}] {}\n", text_at(item, "preference_type"),
                         number_at(item, json::json_pointer("/relativity")), text_at(item, "id"), text);
    }
    out += "\n";
  }
  if (const json* items = list("memory_detail_list")) {
    out += "## Memories\n";
    for (const auto& item : *items) {
      const std::string text = memory_text(item);
      if (text.empty()) continue;
      const std::string key = text_at(item, "memory_key");
      // The bold key is optional: with key "build" the line starts "- **build** [id:", without one
      // "- [id:".
      out += fmt::format("- {}[id:{} rel:{:.2f} conf:{:.2f} type:{}]\n", key.empty() ? "" : "**" + key + "** ",
                         text_at(item, "id"), number_at(item, json::json_pointer("/relativity")),
                         number_at(item, json::json_pointer("/confidence")), text_at(item, "memory_type"));
      out += fmt::format("  {}\n", text);
      out += tags_line(item.contains("tags") ? item["tags"] : json());
    }
    out += "\n";
  }
  if (const json* items = list("tool_memory_detail_list")) {
    out += "## Tool Memories\n";
    for (const auto& item : *items) {
      const std::string text = memory_text(item);
      if (!text.empty()) out += fmt::format("- [id:{}] {}\n", text_at(item, "id"), text);
    }
    out += "\n";
  }
  if (const json* items = list("skill_detail_list")) {
    out += "## Skills\n";
    for (const auto& item : *items) {
      const std::string text = text_at(item, "skill");
      if (!text.empty()) out += fmt::format("- {}\n", text);
    }
    out += "\n";
  }
}

// The presence of one member is enough, whatever its type. An empty text_mem therefore still
// selects the self-hosted layout, and the hosted lists are not looked at.
bool has_self_hosted_members(const nlohmann::json& data) {
  for (const char* member : {"text_mem", "pref_mem", "tool_mem", "skill_mem"})
    if (data.contains(member)) return true;
  return false;
}


}  // namespace

bool cloud_available(const mcp::McpServerState& state) {
  // A self-hosted service needs no key. Its address is not tested here; memos_request refuses an
  // empty one itself.
  return state.memory.self_hosted || (state.memory.key && !state.memory.endpoint.empty());
}

// The empty string stands for no key, and memos_request then leaves out the Authorization header.
std::string call_key(const mcp::McpServerState& state) { return state.memory.key.value_or(""); }

std::string project_name(const std::filesystem::path& root, std::string_view fallback) {
  // A path with a trailing slash has an empty last component, hence the second try through the
  // parent. For "/" both tries are empty and the fallback is returned.
  std::filesystem::path name = root.filename();
  if (name.empty()) name = root.parent_path().filename();  // "/a/b/" names "b"
  if (name.empty()) return std::string(fallback);
  return base::lossy_utf8(name.native());
}

namespace {

// An unset variable and one of white space alone both give an empty string, which the scope
// functions take as no choice made.
std::string trimmed_memory_scope_setting() {
  const char* scope = std::getenv("CVN_MEMORY_SCOPE");
  return scope ? std::string(base::trim_white_space(scope)) : std::string();
}

// The project a folder-name scope means: the main checkout an agent
// worktree was started from, or the project itself; none when the scope
// names something else.
std::optional<std::filesystem::path> project_named_by(const mcp::McpServerState& state, const std::string& scope) {
  // No setting means the project itself. The three public scope functions share this reading of
  // the setting, so a change here moves the cloud and the local namespace together.
  if (scope.empty()) return state.root;
  // The main checkout is tried before the root, so when a worktree folder has the same name as the
  // main checkout, the main checkout's scope is used. An empty value or one that is not valid
  // UTF-8 is ignored.
  if (const char* main = std::getenv("CVN_GRAPH_SCOPE"); main && *main && base::is_valid_utf8(main)) {
    if (scope == local_memory::folder_namespace(main)) return std::filesystem::path(main);
  }
  if (scope == local_memory::folder_namespace(state.root)) return state.root;
  return std::nullopt;
}

}  // namespace

std::string memory_scope(const mcp::McpServerState& state) {
  const std::string scope = trimmed_memory_scope_setting();
  // A setting that names a project by folder is replaced by that project's path namespace. Other
  // text, such as "team" when no folder has that name, is returned as it is and gives one scope to
  // all projects that set it.
  if (auto project = project_named_by(state, scope)) return local_memory::path_namespace(*project);
  return scope;
}

std::optional<std::string> earlier_memory_scope(const mcp::McpServerState& state) {
  std::string scope = trimmed_memory_scope_setting();
  // Rebuilds the name from the folder alone. For a root /w/app without a setting this is "app",
  // which is returned if memory_scope gives something else. With a free scope such as "team" both
  // are equal and there is nothing earlier to read.
  if (scope.empty()) scope = project_name(state.root, "default");
  if (scope == memory_scope(state)) return std::nullopt;
  return scope;
}

base::Result<std::string> local_memory_scope(const mcp::McpServerState& state) {
  const std::string scope = trimmed_memory_scope_setting();
  // Differs from memory_scope only for a named project: project_namespace can fail, which is why
  // the result carries an error. A scope of free text is passed through without that step.
  if (auto project = project_named_by(state, scope)) return local_memory::project_namespace(*project);
  return scope;
}

std::optional<std::string> project_kb_id(mcp::McpServerState& state) {
  // The id is copied out under the lock, so the caller holds its own string after the lock is
  // released.
  std::lock_guard lock(state.kb_id_mutex);
  return state.kb_id;
}

bool adopt_project_kb_id(mcp::McpServerState& state, const std::string& id) {
  {
    // The test and the assignment share one lock, so of two callers exactly one sets the id and
    // the other gets false. The block ends before the file is written, which keeps disk work out
    // of the lock.
    std::lock_guard lock(state.kb_id_mutex);
    if (state.kb_id) return false;
    state.kb_id = id;
  }
  // The id still counts for this process when the file cannot be written.
  (void)base::write_state_file(state.root, "kb_id", id);
  return true;
}

std::string self_hosted_path(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kPaths[] = {
      {"/search/memory", "/search"},
      {"/get/memory", "/get_memory"},
      {"/delete/memory", "/delete_memory"},
      {"/add/message", "/add"},
      {"/get/message", "/get_all"},
      {"/add/feedback", "/feedback"},
      {"/get/status", "/scheduler/status"},
      {"/create/knowledgebase", "/create_knowledgebase"},
      {"/delete/knowledgebase", "/delete_knowledgebase"},
      {"/add/knowledgebase-file", "/add_knowledgebase_file"},
      {"/get/knowledgebase-file", "/get_knowledgebase_file"},
      {"/delete/knowledgebase-file", "/delete_knowledgebase_file"},
  };
  // The whole path must match. One without an entry, such as "/chat", goes out unchanged.
  for (const auto& [hosted, self_hosted] : kPaths)
    if (path == hosted) return std::string(self_hosted);
  return std::string(path);
}

// Takes the path in its hosted form, before self_hosted_path has translated it; given "/add", the
// defaults for a new message would not be filled in.
nlohmann::json self_hosted_body(std::string_view path, nlohmann::json body) {
  if (!body.is_object()) return body;
  if (auto found = body.find("conversation_id"); found != body.end()) {
    // The value is moved out before the erase, since erasing invalidates the iterator that refers
    // to it.
    nlohmann::json conversation = std::move(*found);
    body.erase(found);
    body["mem_cube_id"] = std::move(conversation);
  }
  if (path == "/add/message") {
    // Only missing fields get a default, so a caller's own async_mode or session_id is kept.
    if (!body.contains("async_mode")) body["async_mode"] = "sync";
    if (!body.contains("session_id")) body["session_id"] = "cvn-session";
  }
  return body;
}

std::expected<nlohmann::json, std::string> memos_request(const mcp::McpServerState& state, std::string_view path,
                                                         std::string_view key, const nlohmann::json& body) {
  if (state.memory.endpoint.empty()) return std::unexpected("MemOS request failed: no cloud memory address is set");
  const bool self_hosted = state.memory.self_hosted;
  const std::string sent_path = self_hosted ? self_hosted_path(path) : std::string(path);
  const std::string sent_body = (self_hosted ? self_hosted_body(path, body) : body).dump();
  const std::string url = http_client::trim_trailing_slashes(state.memory.endpoint) + sent_path;
  // Taken from the first address and never updated in the loop. Later hops are compared with it,
  // so a chain of redirects cannot move the key to another origin step by step.
  const std::string key_origin = origin_of(url);

  http_client::HttpRequest request = http_client::json_post(url, sent_body, kRequestTimeout);
  request.connect_timeout = kRequestTimeout;
  // A placeholder, since the result type needs a starting value; the first pass of the loop
  // overwrites it.
  base::Result<http_client::HttpResponse> response = std::unexpected(base::Error("no request made"));
  for (int redirects = 0;; ++redirects) {
    // Drops the Authorization header of the previous hop, so that the next line decides anew for
    // the current address. It relies on json_post putting the content type first. A redirect back
    // to the first origin gets the key again.
    request.headers.resize(1);  // the content type
    if (!key.empty() && origin_of(request.url) == key_origin)
      request.headers.emplace_back("Authorization", fmt::format("Token {}", key));
    response = http_client::perform(request);
    if (!response) return std::unexpected(fmt::format("MemOS request failed: {}", response.error().message()));
    const long status = response->status;
    // Stops on a final status, on a redirect without a target, or once five redirects have been
    // followed. In the last two cases the 3xx status remains and is reported below as an error.
    if (status < 300 || status >= 400 || !response->redirect_url || redirects == kMaxRedirects) break;
    request.url = *response->redirect_url;
    // 307 and 308 repeat the request as it was; the others turn it into a GET.
    if (status != 307 && status != 308) {
      // The body is cleared with the method, so the GET does not carry the JSON of the first
      // request.
      request.method = "GET";
      request.body.clear();
    }
  }
  if (response->status == 404)
    // Said with the address asked: a self-hosted service offers only some
    // routes, and "Not Found" alone read as a wrong service address while
    // the other actions worked.
    return std::unexpected(fmt::format("MemOS HTTP 404: {} (the memory service has no {})",
                                       base::lossy_utf8(response->body), base::hide_url_passwords(request.url)));
  if (response->status >= 300)
    return std::unexpected(fmt::format("MemOS HTTP {}: {}", response->status, base::lossy_utf8(response->body)));
  // Error replies are quoted with their invalid bytes replaced, but a successful body is refused
  // instead, because altered bytes could change stored text without notice.
  if (!base::is_valid_utf8(response->body))
    return std::unexpected("Failed to read MemOS body: the body is not valid UTF-8");
  nlohmann::json value = base::parse_json_or_discarded(response->body);
  if (value.is_discarded())
    return std::unexpected(fmt::format("Invalid JSON from MemOS: {}", json_error_text(response->body)));
  return value;
}

bool reply_ok(const nlohmann::json& reply) {
  // Tells success at the service's own level, which is separate from the HTTP status that
  // memos_request has checked. A code of "200" as text or 200.0 as a float does not count.
  if (!reply.is_object() || !reply.contains("code")) return false;
  const auto& code = reply["code"];
  if (!code.is_number_integer()) return false;
  const auto value = code.get<std::int64_t>();
  return value == 0 || value == 200;
}

std::string reply_message(const nlohmann::json& reply, std::string_view fallback) {
  if (reply.is_object() && reply.contains("message") && reply["message"].is_string())
    return reply["message"].get<std::string>();
  return std::string(fallback);
}

namespace {

std::string cloud_memory_sections(const mcp::McpServerState& state, const nlohmann::json& data) {
  std::string out;
  if (data.is_object()) {
    // A self-hosted service that answers with the hosted lists (the
    // program's own memory server does) is read by those lists.
    if (state.memory.self_hosted && has_self_hosted_members(data)) self_hosted_sections(data, out);
    else hosted_sections(data, out);
  }
  return out;
}

}  // namespace

bool cloud_memories_found(const mcp::McpServerState& state, const nlohmann::json& data) {
  // Runs the same rendering as format_cloud_memories, so the two agree on when there is something
  // to show. The cost is that a caller using both renders the data twice.
  return !cloud_memory_sections(state, data).empty();
}

std::string format_cloud_memories(const mcp::McpServerState& state, const nlohmann::json& data,
                                  std::string_view project, std::string_view query) {
  const std::string out = cloud_memory_sections(state, data);
  if (out.empty()) return fmt::format("No memories found for '{}' in project '{}'.\n", query, project);
  return fmt::format("Recalled memories (project: {}, query: \"{}\"):\n\n{}", project, query, out);
}

std::expected<std::string, std::string> ensure_project_kb(mcp::McpServerState& state, std::string_view key,
                                                          std::string_view scope) {
  // A known id ends the call without a request, so the knowledge base is created only while none
  // is set.
  if (auto id = project_kb_id(state)) return *id;
  const std::string name = fmt::format("cvn-{}", scope);
  const nlohmann::json body{{"description", fmt::format("Auto-created knowledge base for project: {}", scope)},
                            {"knowledgebase_name", name}};
  auto reply = memos_request(state, "/create/knowledgebase", key, body);
  if (!reply) return std::unexpected(reply.error());
  const nlohmann::json::json_pointer id_pointer("/data/id");
  // The order matters: reply_ok proves an object, then the pointer is tested, then the type. An
  // empty id is treated as a failure and is not stored.
  if (reply_ok(*reply) && reply->contains(id_pointer) && reply->at(id_pointer).is_string() &&
      !reply->at(id_pointer).get<std::string>().empty()) {
    const std::string id = reply->at(id_pointer).get<std::string>();
    // No lock is held during the request, so another task may have set an id meanwhile. That id is
    // then returned, so both tasks work with the same one. Reading it back is sound because
    // adopt_project_kb_id returns false only when an id is set.
    if (!adopt_project_kb_id(state, id)) return *project_kb_id(state);
    base::eprint("Created project KB '{}' (id: {})\n", name, id);
    return id;
  }
  return std::unexpected(fmt::format("Failed to create project KB: {}", reply_message(*reply, "")));
}

std::string redact_secrets(std::string_view code) { return base::redact_secret_lines(code); }

std::expected<std::string, std::string> cloud_digest(mcp::McpServerState& state, std::string_view data,
                                                     std::string_view question) {
  if (!cloud_available(state)) return std::unexpected(std::string(kCloudUnavailable));
  // The conversation id comes from the project root, not from memory_scope, so a scope chosen by
  // the user does not change where digests go.
  nlohmann::json body{{"add_message_on_answer", false},
                      {"conversation_id", local_memory::digest_conversation(state.root)},
                      {"include_preference", false},
                      {"query", fmt::format("Question: {}\n\nCode/Data:\n{}", question, redact_secrets(data))},
                      {"stream", false},
                      {"system_prompt", kDigestSystemPrompt},
                      {"user_id", kCloudUserId}};
  if (auto kb = project_kb_id(state)) body["knowledgebase_ids"] = nlohmann::json::array({*kb});
  auto reply = memos_request(state, "/chat", call_key(state), body);
  if (!reply) return std::unexpected(reply.error());
  if (!reply_ok(*reply))
    return std::unexpected(fmt::format("Cloud digest failed: {}", reply_message(*reply, "unknown error")));
  // The first field that exists decides. If answer is present but empty, the break ends the search
  // and the call fails with the empty digest error, without trying content or response.
  for (const char* pointer : {"/data/answer", "/data/content", "/data/response"}) {
    const nlohmann::json::json_pointer at(pointer);
    if (!reply->contains(at)) continue;
    const auto& answer = reply->at(at);
    if (answer.is_string() && !answer.get<std::string>().empty()) return answer.get<std::string>();
    break;
  }
  return std::unexpected("Cloud returned empty digest");
}

std::optional<std::string> current_git_hash(const mcp::McpServerState& state) {
  base::ProcessRequest request;
  request.argv = {"git", "rev-parse", "--short", "HEAD"};
  request.cwd = state.root;
  // Keeps git from asking for credentials on the terminal, which a background call could not
  // answer.
  request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
  request.timeout = std::chrono::seconds(10);
  auto output = base::run_process(request);
  if (!output) return std::nullopt;
  return std::string(base::trim(output->stdout_text));
}

std::optional<std::string> load_cached_digest(mcp::McpServerState& state, std::string_view key) {
  auto text = base::read_state_file(state.root, "digests.json");
  if (!text) return std::nullopt;
  const nlohmann::json cache = base::parse_json_or_discarded(*text);
  if (!cache.is_object()) return std::nullopt;
  auto entry = cache.find(std::string(key));
  if (entry == cache.end()) return std::nullopt;
  const std::string stored_hash = text_at(*entry, "git_hash");
  // An entry with an empty hash is accepted at any commit. One stored with "abc1234" is accepted
  // only while HEAD gives the same text, so it is refused when git yields nothing.
  if (!stored_hash.empty() && stored_hash != current_git_hash(state).value_or("")) return std::nullopt;
  if (!entry->is_object() || !entry->contains("digest") || !(*entry)["digest"].is_string()) return std::nullopt;
  return (*entry)["digest"].get<std::string>();
}

void cloud_store_digest(mcp::McpServerState& state, std::string_view key, std::string_view digest) {
  nlohmann::json cache = nlohmann::json::object();
  if (auto text = base::read_state_file(state.root, "digests.json")) {
    nlohmann::json read = base::parse_json_or_discarded(*text);
    // A missing, unreadable or non-object file starts an empty cache; otherwise the other entries
    // are kept, since the whole file is written back. An entry under the same key is replaced.
    if (read.is_object()) cache = std::move(read);
  }
  cache[std::string(key)] = {{"digest", digest},
                             {"git_hash", current_git_hash(state).value_or("")},
                             {"timestamp", checkpoint::utc_timestamp(std::chrono::system_clock::now())}};
  (void)base::write_state_file(state.root, "digests.json", cache.dump(2));
  // The local copy is written first and does not depend on the cloud. The post after it is an
  // extra whose failure is ignored.
  if (!cloud_available(state)) return;
  nlohmann::json body{{"async_mode", "sync"},
                      {"conversation_id", local_memory::digest_conversation(state.root)},
                      {"text", fmt::format("[code-digest] {}: {}", key, digest)},
                      {"user_id", kCloudUserId}};
  if (auto kb = project_kb_id(state)) body["allow_knowledgebase_ids"] = nlohmann::json::array({*kb});
  (void)memos_request(state, "/add/message", call_key(state), body);
}

std::string json_error_text(std::string_view text) {
  // Parses the text a second time, because the parse that returns a discarded value gives no
  // reason while the throwing one carries it in the exception.
  try {
    const nlohmann::json parsed = base::parse_json_or_throw(text);
    return parsed.is_discarded() ? "invalid JSON" : "no error";
  } catch (const nlohmann::json::exception& error) {
    return error.what();
  }
}

std::string cut_text(std::string_view text, std::size_t bytes) {
  return std::string(util::truncate_at_char_boundary(text, bytes));
}

}  // namespace handlers_memory

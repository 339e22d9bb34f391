/*
 * Moves stored notes between the local memory store and one remote server, and manages which
 * remote that is. Pushing compares each entry's created_at with a cursor kept per remote address
 * and namespace, sends the newer ones as one batch and moves the cursor once the server has stored
 * them. Pulling pages through the remote's memories, appends those whose id is not known locally
 * and moves the same cursor when nothing was waiting. Cursors and times are compared as text
 * throughout, so their written form matters. Each command loads the remote, credential and sync
 * state it needs before its loop, and the cursor is saved after each namespace, so a later failure
 * does not undo earlier progress.
 */
#include "memory/signal_cli.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "cli/error_report.h"
#include "memory/http_client.h"
#include "memory/local_memory.h"
#include "memory/project_namespace.h"
#include "memory/sync_files.h"
#include "memory/synapse_extractor.h"
#include "records/codec.h"
#include "records/date_time.h"

namespace signal_cli {
namespace {

using memory::LocalMemoryEntry;
using nlohmann::json;

constexpr std::string_view kNoRemote = "no remote set — `cvn remote set <url>` first";
constexpr std::chrono::seconds kRequestTimeout{30};

// JSON has no NaN or infinity, so such a value becomes null. In an embedding it still takes its
// place, which keeps the later values at their positions.
nlohmann::json widened(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

// The route is appended to the address as it stands, so the route must begin with a slash and the
// address must not end with one; `remote set` strips trailing slashes for this. Without a
// credential no Authorization header is sent at all.
http_client::HttpRequest post(const memory::RemoteConfig& remote, const std::optional<std::string>& credential,
                              std::string_view route, const json& body) {
  auto request = http_client::json_post(remote.url + std::string(route), body.dump(), kRequestTimeout);
  request.connect_timeout = kRequestTimeout;
  if (credential) request.headers.emplace_back("Authorization", "Token " + *credential);
  return request;
}

// Separates two failures: a remote that could not be loaded keeps its own error, while a remote
// that was never set fails with the caller's text.
base::Result<memory::RemoteConfig> require_remote(std::string_view missing) {
  auto remote = load_remote();
  if (!remote) return std::unexpected(remote.error());
  if (!*remote) return base::fail(std::string(missing));
  // The first star opens the Result and the second the optional inside it; both were checked
  // above.
  return std::move(**remote);
}

// Cuts a timestamp to the minute for display: "2024-05-01T12:34:56+00:00" becomes "2024-05-01
// 12:34". A shorter string is shown whole.
std::string short_time(const std::string& created_at) {
  std::string shown = created_at;
  std::replace(shown.begin(), shown.end(), 'T', ' ');
  return shown.substr(0, std::min<size_t>(16, shown.size()));
}

// The entries strictly later than the cursor, in byte order and in their stored order. An entry
// whose time equals the cursor counts as sent already. An empty cursor selects every entry that
// has a created_at, since any non-empty string is greater than "".
std::vector<LocalMemoryEntry> pending_after(const std::vector<LocalMemoryEntry>& entries, const std::string& cursor) {
  std::vector<LocalMemoryEntry> out;
  for (const auto& entry : entries)
    if (entry.created_at > cursor) out.push_back(entry);
  return out;
}

// The namespace's cursor towards the remote. A store taken over from an
// older name (its notes keyed by the folder name alone) that has no cursor
// of its own yet goes on from the old name's: the notes pushed under that
// name are not sent again.
std::string stored_cursor(const memory::SyncState& state, const std::string& remote, const std::string& ns) {
  auto by_remote = state.remotes.find(remote);
  // No cursor is reported as "", which pending_after reads as nothing sent yet.
  if (by_remote == state.remotes.end()) return "";
  auto entry = by_remote->second.find(ns);
  // The namespace's own cursor wins as soon as it exists; the earlier name is looked up only until
  // the first one is recorded.
  if (entry != by_remote->second.end()) return entry->second.last_impulse;
  auto earlier = local_memory::taken_over_from(ns);
  if (!earlier) return "";
  entry = by_remote->second.find(*earlier);
  return entry == by_remote->second.end() ? "" : entry->second.last_impulse;
}

struct BatchOutcome {
  memory::SignalBatchResp response;
  std::vector<std::string> errors;
};

// The reply of a signal batch: the counts and cursor, and the errors the
// server met (an engram named in an "upsert" error was not stored).
base::Result<BatchOutcome> read_batch_reply(const std::string& text) {
  json reply = base::parse_json_or_discarded(text);
  if (reply.is_discarded()) return base::fail("the reply is not JSON: {}", base::reply_excerpt(text));
  // The order of these tests matters: contains and is_object come first because indexing a json
  // value that is not an object throws. Only an integer code of 0 counts as success, so a code of
  // "0" or 0.0 is a rejection.
  if (!reply.is_object() || !reply.contains("code") || !reply["code"].is_number_integer() || reply["code"] != 0)
    return base::fail("server rejected batch: {}", base::reply_excerpt(reply.dump()));
  if (!reply.contains("data")) return base::fail("no data field in response");
  // The data field is written back to text because the record decoder reads text; a field of the
  // wrong shape therefore comes back as an error here.
  auto response = records::from_text<memory::SignalBatchResp>(reply["data"].dump());
  if (!response) return std::unexpected(response.error());
  BatchOutcome outcome{*response, {}};
  // The error list is read apart from the decoded record and leniently: if it is missing or not an
  // array there are no errors, and items that are not strings are passed over.
  const json& data = reply["data"];
  if (data.is_object() && data.contains("errors") && data["errors"].is_array())
    for (const auto& error : data["errors"])
      if (error.is_string()) outcome.errors.push_back(error.get<std::string>());
  return outcome;
}

// The created_at of an absorbed memory: its Unix seconds, or now when it
// has none or they lie outside the representable dates.
std::string absorbed_time(const json& memory) {
  if (memory.contains("create_time") && memory["create_time"].is_number_integer()) {
    const json& value = memory["create_time"];
    // A value above the signed 64-bit maximum must be caught before the conversion, because it
    // would wrap: 18446744073709551615 would turn into -1, pass the range test below and be stored
    // as a moment in 1969.
    bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <=
                                                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                           : true;
    if (fits) {
      std::int64_t seconds = value.get<std::int64_t>();
      // Years 0000 to 9999.
      if (seconds >= -62167219200LL && seconds <= 253402300799LL) {
        std::string text = records::DateTime(std::chrono::sys_seconds(std::chrono::seconds(seconds)), 0).to_rfc3339();
        // Times are compared as text, where "Z" and "+00:00" differ although they mean the same
        // instant, so UTC is always written here in the numeric form.
        if (text.ends_with('Z')) text.replace(text.size() - 1, 1, "+00:00");
        return text;
      }
    }
  }
  return local_memory::now_rfc3339();
}

// Pushes one namespace's pending entries as a single batch; pending must not be empty, because the
// fallback cursor starts from its first entry. A failed request or a rejected batch is printed,
// sets `failed` and still returns success, so the caller goes on to the next namespace. An error
// is returned only when the sync state cannot be saved.
base::Status signal_namespace(const memory::RemoteConfig& remote, const std::optional<std::string>& credential,
                              const std::string& ns, const std::vector<LocalMemoryEntry>& pending,
                              const std::string& cursor, memory::SyncState& state, std::uint64_t& signaled,
                              std::uint64_t& deduped, bool& failed) {
  json engrams = json::array();
  for (const auto& entry : pending) engrams.push_back(engram_payload(entry, ns));
  json body = {{"corvelle", ns}, {"engrams", std::move(engrams)}};
  auto sent = http_client::send(post(remote, credential, "/signal/batch", body));
  // A transport error and a bad reply are folded into one result, so both take the same FAILED
  // path below.
  auto outcome = sent ? read_batch_reply(sent->body) : base::Result<BatchOutcome>(std::unexpected(sent.error()));
  if (!outcome) {
    base::write_stderr(fmt::format("[{}] signal FAILED: {}\n", ns, outcome.error().one_line()));
    failed = true;
    return {};
  }
  // Only errors that begin with "upsert " mean an engram was not stored. Other errors are printed
  // below but do not hold the cursor back.
  bool lost = std::any_of(outcome->errors.begin(), outcome->errors.end(),
                          [](const std::string& e) { return e.starts_with("upsert "); });
  std::string new_cursor = cursor;
  if (!lost) {
    // The server's cursor is preferred; when the reply has none, the latest created_at of the
    // batch is used, which covers everything just sent.
    new_cursor = outcome->response.new_cursor ? *outcome->response.new_cursor
                                              : latest_created_at(pending, pending.front().created_at);
    // Saved at once and not after the loop: if a later namespace ends the command, this one's
    // notes are not sent again.
    state.record(remote.url, ns, new_cursor, outcome->response.accepted);
    if (auto saved = save_sync_state(state); !saved) return saved;
  }
  base::write_stdout(fmt::format("[{}] signaled {} (deduped {}) → cursor {}\n", ns, outcome->response.accepted,
                                 outcome->response.deduped, impulse_label(new_cursor)));
  // An engram the server could not store keeps the cursor where it was, so
  // the next run sends it again (what was stored comes back as deduped).
  for (const auto& error : outcome->errors) base::write_stderr(fmt::format("[{}] {}\n", ns, error));
  signaled += outcome->response.accepted;
  deduped += outcome->response.deduped;
  return {};
}

}  // namespace

// Takes `start` by value and uses it as the running maximum, so an empty list gives `start` back.
// Byte order agrees with time order only for timestamps of one form and offset:
// "2024-05-01T09:00:00+02:00" sorts after "2024-05-01T08:00:00+00:00" though it is the earlier
// instant.
std::string latest_created_at(const std::vector<LocalMemoryEntry>& entries, std::string start) {
  for (const auto& entry : entries)
    if (entry.created_at > start) start = entry.created_at;
  return start;
}

// The keys are the field names of the SynapseIn schema that describes the batch body, so a rename
// has to be made in both places.
json synapse_payload(const graph_store::Synapse& synapse) {
  return {{"object", synapse.object},
          {"predicate", synapse.predicate},
          {"salience", widened(synapse.salience)},
          {"subject", synapse.subject}};
}

// The keys match the EngramIn schema. Synapses are not taken from the entry but extracted from its
// text on each call, so a change to the extractor shows in the next push without touching the
// store.
json engram_payload(const LocalMemoryEntry& entry, const std::string& namespace_name) {
  json embedding = json::array();
  for (float value : entry.embedding) embedding.push_back(widened(value));
  json synapses = json::array();
  for (const auto& synapse : synapse_extractor::extract_synapses(entry.text, entry.id))
    synapses.push_back(synapse_payload(synapse));
  return {{"corvelle", namespace_name},
          {"created_at", entry.created_at},
          {"embedding", std::move(embedding)},
          {"embedding_model", entry.embedding_model},
          {"id", entry.id},
          {"synapses", std::move(synapses)},
          {"tags", entry.tags},
          {"text", entry.text}};
}

// Setup errors end the command before anything is sent. After that a failed push in one namespace
// does not stop the others, while a store that cannot be loaded or a state that cannot be saved
// does.
base::Status signal(const cli::SignalArgs& args) {
  auto remote = require_remote(kNoRemote);
  if (!remote) return std::unexpected(remote.error());
  auto checked = credential_to_send(*remote);
  if (!checked) return std::unexpected(checked.error());
  const std::optional<std::string> credential = std::move(*checked);
  auto state = load_sync_state();
  if (!state) return std::unexpected(state.error());
  std::vector<std::string> namespaces;
  // A namespace given by the caller is used as it is, without looking it up in the local list.
  if (args.corvelle) {
    namespaces.push_back(*args.corvelle);
  } else {
    auto listed = local_corvelles();
    if (!listed) return std::unexpected(listed.error());
    namespaces = std::move(*listed);
  }
  if (namespaces.empty()) {
    base::write_stdout("no local corvane to signal\n");
    return {};
  }
  std::uint64_t signaled = 0, deduped = 0;
  bool failed = false;
  for (const auto& ns : namespaces) {
    // A given `since` replaces the stored cursor for every namespace of this run, so it can send
    // old notes again or skip some.
    std::string cursor = args.since ? *args.since : stored_cursor(*state, remote->url, ns);
    auto entries = local_memory::load_entries(ns);
    if (!entries) return std::unexpected(entries.error());
    auto pending = pending_after(*entries, cursor);
    // Besides reporting, this keeps signal_namespace from being called with an empty list, which
    // it does not allow.
    if (pending.empty()) {
      base::write_stdout(fmt::format("[{}] up to date (cursor {})\n", ns, impulse_label(cursor)));
      continue;
    }
    // A dry run needs a remote and a usable credential too, since those checks came earlier, but
    // it sends nothing and leaves the cursor alone.
    if (args.dry_run) {
      base::write_stdout(
          fmt::format("[{}] would signal {} engrams (since {})\n", ns, pending.size(), impulse_label(cursor)));
      for (const auto& entry : pending)
        base::write_stdout(
            fmt::format("  · {} {}  {}\n", short_time(entry.created_at), entry.id,
                        base::one_line_preview(entry.text, 70)));
      continue;
    }
    // Only a failed save of the sync state arrives here as an error; failed pushes are carried in
    // `failed`.
    if (auto ok = signal_namespace(*remote, credential, ns, pending, cursor, *state, signaled, deduped, failed); !ok)
      return ok;
  }
  if (!args.dry_run)
    base::write_stdout(fmt::format("\ntotal: {} signaled, {} deduped, remote {}\n", signaled, deduped, remote->url));
  // Every namespace is still tried, but a script or hook running the push
  // must learn that notes were left unsent: the FAILED lines say which.
  if (failed) return std::unexpected(cli::already_reported());
  return {};
}

// Pulls memories for each namespace, page by page, and appends the ones whose id the local store
// lacks. A request that fails or a reply that is not JSON ends the whole command. Entries appended
// before that stay in the store, and a later run skips them by their ids.
base::Status absorb(const cli::AbsorbArgs& args) {
  auto remote = require_remote(kNoRemote);
  if (!remote) return std::unexpected(remote.error());
  auto checked = credential_to_send(*remote);
  if (!checked) return std::unexpected(checked.error());
  const std::optional<std::string> credential = std::move(*checked);
  std::vector<std::string> namespaces;
  if (args.corvelle) {
    namespaces.push_back(*args.corvelle);
  } else {
    auto listed = local_corvelles();
    if (!listed) return std::unexpected(listed.error());
    namespaces = std::move(*listed);
  }
  if (namespaces.empty()) {
    base::write_stdout("nothing to absorb (no corvane known locally — set --corvelle to bootstrap)\n");
    return {};
  }
  auto state = load_sync_state();
  if (!state) return std::unexpected(state.error());
  std::uint64_t grand_total = 0;
  for (const auto& ns : namespaces) {
    auto local = local_memory::load_entries(ns);
    std::vector<LocalMemoryEntry> entries = local ? std::move(*local) : std::vector<LocalMemoryEntry>{};
    // Ids already held locally. The set grows as memories are taken, so one that turns up on two
    // pages or under both remote names is appended once.
    std::set<std::string> known;
    for (const auto& entry : entries) known.insert(entry.id);
    // Notes still waiting to be pushed keep the cursor where it is: moving
    // it past the absorbed times would leave them unsent for ever.
    bool had_pending = !pending_after(entries, stored_cursor(*state, remote->url, ns)).empty();
    std::uint64_t count = 0;
    // The greatest created_at taken in for this namespace, across both remote names; it stays
    // empty when nothing new arrived.
    std::string latest;
    // A store taken over from its folder-name key also reads what the
    // remote keeps under that name: notes other machines pushed there
    // before the change stay reachable (the ones sent from here are known).
    std::vector<std::string> remote_names{ns};
    if (auto earlier = local_memory::taken_over_from(ns)) remote_names.push_back(std::move(*earlier));
    for (const std::string& remote_name : remote_names) {
      // Ids the pages of this name have shown so far. A page that shows
      // none but these is the remote repeating itself (a server that
      // ignores the page number, or a total it never reaches): going on
      // would ask for pages without end.
      std::set<std::string> paged;
      // Pages count from 1. The loop ends on a missing or empty list, on the last page the total
      // allows, or on a page that brings no new ids.
      for (std::uint64_t page = 1;; ++page) {
        json body = {{"mem_cube_id", remote_name}, {"page", page}, {"size", 50}};
        auto sent = http_client::send(post(*remote, credential, "/product/get_memory", body));
        if (!sent) return std::unexpected(sent.error());
        json reply = base::parse_json_or_discarded(sent->body);
        if (reply.is_discarded()) return base::fail("the reply of {}/product/get_memory is not JSON", remote->url);
        const json* list = nullptr;
        // Each test guards the next, so a reply of another shape leaves `list` null and ends this
        // name quietly instead of throwing.
        if (reply.is_object() && reply.contains("data") && reply["data"].is_object() &&
            reply["data"].contains("memory_detail_list"))
          list = &reply["data"]["memory_detail_list"];
        if (!list || !list->is_array() || list->empty()) break;
        bool shows_new_ids = false;
        for (const auto& memory : *list) {
          if (!memory.is_object()) continue;
          const json* id = memory.contains("memory_id") ? &memory["memory_id"] : memory.contains("id") ? &memory["id"] : nullptr;
          if (!id || !id->is_string() || id->get<std::string>().empty()) continue;
          // Noted before the check against `known`: a page full of memories that are already local
          // still counts as progress. Otherwise a second run would take its first page for a
          // repeat and never reach newer ones further on.
          if (paged.insert(id->get<std::string>()).second) shows_new_ids = true;
          if (known.contains(id->get<std::string>())) continue;
          const json* text = memory.contains("content") ? &memory["content"] : memory.contains("memory") ? &memory["memory"] : nullptr;
          LocalMemoryEntry entry;
          entry.id = id->get<std::string>();
          // A memory without readable text is still stored, with an empty text, so its id becomes
          // known.
          entry.text = text && text->is_string() ? text->get<std::string>() : "";
          entry.created_at = absorbed_time(memory);
          if (memory.contains("tags") && memory["tags"].is_array())
            for (const auto& tag : memory["tags"])
              if (tag.is_string()) entry.tags.push_back(tag.get<std::string>());
          // Filed under the current namespace even when the page was asked for under the earlier
          // name.
          entry.project = ns;
          if (args.dry_run) {
            base::write_stdout(fmt::format("  + would absorb {} {} → {}\n", short_time(entry.created_at), entry.id,
                                           base::one_line_preview(entry.text, 60)));
          } else if (auto ok = local_memory::append_entry(ns, entry); !ok) {
            return std::unexpected(ok.error().context("append into " + ns));
          }
          // Done in a dry run as well, so its count matches what a real run would append.
          known.insert(entry.id);
          ++count;
          if (entry.created_at > latest) latest = entry.created_at;
        }
        std::uint64_t total = 0;
        // A missing total counts as 0 and a negative one is raised to 0; either way the loop stops
        // after the first page.
        if (reply["data"].contains("total") && reply["data"]["total"].is_number_integer())
          total = reply["data"]["total"].is_number_unsigned()
                      ? reply["data"]["total"].get<std::uint64_t>()
                      : static_cast<std::uint64_t>(std::max<std::int64_t>(reply["data"]["total"].get<std::int64_t>(), 0));
        // The number of pages, rounded up: a total of 120 gives 2 + 1 = 3, and 100 gives 2.
        // Dividing first avoids the overflow that adding 49 to a huge total could cause. The 50
        // must stay equal to the size sent in the request.
        if (page >= total / 50 + (total % 50 ? 1 : 0)) break;
        if (!shows_new_ids) {
          base::write_stderr(fmt::format("[{}] page {} of {}/product/get_memory repeats earlier pages; stopped there\n",
                                         ns, page, remote->url));
          break;
        }
      }
    }
    // Recording the newest absorbed time keeps the memories just pulled from counting as pending
    // in the next push. `had_pending` was worked out before anything was appended, so it speaks
    // only of notes that were there already.
    if (!args.dry_run && !latest.empty() && !had_pending) {
      state->record(remote->url, ns, latest, count);
      if (auto saved = save_sync_state(*state); !saved) return saved;
    }
    base::write_stdout(fmt::format("[{}] absorbed {} {}\n", ns, count, args.dry_run ? "(dry-run)" : ""));
    grand_total += count;
  }
  if (!args.dry_run) base::write_stdout(fmt::format("\ntotal: {} absorbed\n", grand_total));
  return {};
}

// Reads local files only and sends no request. It also works without a remote, where the cursor is
// empty and the entries count as unsignaled.
base::Status pulse() {
  auto remote = load_remote();
  if (!remote) return std::unexpected(remote.error());
  auto state = load_sync_state();
  if (!state) return std::unexpected(state.error());
  auto namespaces = local_corvelles();
  if (!namespaces) return std::unexpected(namespaces.error());
  if (*remote)
    base::write_stdout(fmt::format("remote: {}\n", (*remote)->url));
  else
    base::write_stdout("remote: (none — run `cvn remote set <url>`)\n");
  if (namespaces->empty()) {
    base::write_stdout("(no local corvane)\n");
    return {};
  }
  // The columns and gaps add up to 24 + 2 + 10 + 2 + 10 + 2 + 20 = 70, the length of the rule
  // built below; a change of width belongs in both.
  constexpr std::string_view kRow = "{:<24}  {:>10}  {:>10}  {:<20}\n";
  std::string rule;
  // The dash takes several bytes in UTF-8, so the rule is built by appending strings and not by
  // repeating one char.
  for (int i = 0; i < 70; ++i) rule += "—";
  base::write_stdout("\n" + fmt::format(fmt::runtime(kRow), "corvelle", "unsignaled", "total", "last impulse") +
                     rule + "\n");
  for (const auto& ns : *namespaces) {
    std::string cursor = *remote ? stored_cursor(*state, (*remote)->url, ns) : "";
    auto entries = local_memory::load_entries(ns);
    size_t total = entries ? entries->size() : 0;
    size_t pending = entries ? pending_after(*entries, cursor).size() : 0;
    base::write_stdout(fmt::format(fmt::runtime(kRow), ns, pending, total, impulse_label(cursor)));
  }
  return {};
}

namespace {

// A status outside this short list gives an empty phrase, and the probe then prints the number
// alone.
std::string reason_phrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    default: return "";
  }
}

// "http://" or "https://" (any case) and a host before any path.
bool is_http_address(std::string_view url) {
  const std::string lower = base::ascii_lower(url);
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!std::string_view(lower).starts_with(scheme)) continue;
    const std::string_view rest = url.substr(scheme.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return !host.empty() && host.find_first_of(" \t\r\n") == std::string_view::npos && host.front() != ':';
  }
  return false;
}

// Whether the authority of an http(s) address holds a user name or a
// password ("https://ada:pw@host"): a credential there would be printed by
// every command that names the remote.
bool has_user_info(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string_view::npos;
}

// One overload for each subcommand handled here, chosen by std::visit. The template at the end
// takes every alternative without an overload of its own, so a newly added subcommand compiles but
// fails at run time until it gets one.
struct RemoteArms {
  // Tells whether a token is in use but never prints it. Having no remote is an answer here, not
  // an error.
  base::Status operator()(const cli::remote::Get&) const {
    auto remote = load_remote();
    if (!remote) return std::unexpected(remote.error());
    if (!*remote) {
      base::write_stdout("(no remote set — run `cvn remote set <url>`)\n");
      return {};
    }
    base::write_stdout(fmt::format("remote: {}\n", (*remote)->url));
    base::write_stdout(resolve_credential(**remote) ? "auth:   override token in remote.json\n"
                                                    : "auth:   none (no token stored)\n");
    return {};
  }
  // All checks run before the save, so a refused address or token leaves the stored remote as it
  // was.
  base::Status operator()(const cli::remote::Set& set) const {
    if (base::trim_white_space(set.url).empty()) return base::fail("url is required");
    // Every later command sends the notes and the token there: only an
    // http(s) address with a host is taken.
    if (!is_http_address(set.url))
      return base::fail("not an http(s) address: {} (expected http://host[:port] or https://host[:port])", set.url);
    // The address is shown by `remote get` and `remote test` and stored
    // beside the token; the token alone is never printed.
    if (has_user_info(set.url))
      return base::fail("the address holds a user name or password: give the host alone and the credential with --token");
    memory::RemoteConfig config{http_client::trim_trailing_slashes(set.url), std::nullopt};
    // A token of nothing but white space counts as none given.
    if (set.token && !base::trim_white_space(*set.token).empty()) config.token = *set.token;
    // Refused before anything is stored: every later request would carry it.
    if (config.token)
      if (auto safe = check_credential_transport(config.url); !safe) return safe;
    auto path = remote_path();
    if (!path) return std::unexpected(path.error());
    if (auto ok = memory::save_remote_config(*path, config); !ok) return ok;
    base::write_stdout(fmt::format("remote set: {}\n", config.url));
    return {};
  }
  // Clearing when nothing is set succeeds too. The sync state is not touched, so the cursors are
  // still there if the same address is set again.
  base::Status operator()(const cli::remote::Clear&) const {
    auto path = remote_path();
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    // The link itself is looked at and not its target, so a link that points nowhere is still
    // found and removed.
    if (std::filesystem::symlink_status(*path, ec).type() != std::filesystem::file_type::not_found && !ec) {
      std::filesystem::remove(*path, ec);
      if (ec) return base::fail(base::Error(ec.message()).context("remove " + path->string()));
    }
    base::write_stdout("remote cleared\n");
    return {};
  }
  // Both probes run even when the first fails, so one call shows the state of both routes; the
  // command fails if either did.
  base::Status operator()(const cli::remote::Test&) const {
    auto remote = require_remote("no remote set");
    if (!remote) return std::unexpected(remote.error());
    auto checked = credential_to_send(*remote);
    if (!checked) return std::unexpected(checked.error());
    const std::optional<std::string> credential = std::move(*checked);
    base::write_stdout(fmt::format("→ GET  {}/health\n", remote->url));
    http_client::HttpRequest health;
    health.url = remote->url + "/health";
    health.connect_timeout = kRequestTimeout;
    health.timeout = kRequestTimeout;
    // A server with a token guards /health as well: the check sends the
    // token every other request sends.
    if (credential) health.headers.emplace_back("Authorization", "Token " + *credential);
    auto probed = http_client::send(health);
    bool failed = !probed;
    if (probed)
      base::write_stdout(fmt::format("   {} {}\n", probed->status, reason_phrase(probed->status)));
    else
      base::write_stdout(fmt::format("   FAIL: {}\n", probed.error().one_line()));
    base::write_stdout(fmt::format("→ POST {}/product/scheduler/status\n", remote->url));
    // The status is examined here, so that for 400 and above an excerpt of the server's own reply
    // can be shown.
    auto status = http_client::perform(post(*remote, credential, "/product/scheduler/status", json::object()));
    if (!status)
      base::write_stdout(fmt::format("   FAIL: {}\n", status.error().one_line()));
    else if (status->status >= 400)
      base::write_stdout(fmt::format("   HTTP {}: {}\n", status->status, base::reply_excerpt(status->body)));
    else
      base::write_stdout(fmt::format("   {}\n", base::lossy_utf8(status->body)));
    failed = failed || !status || status->status >= 400;
    // The lines above say what failed; the status says that something did.
    if (failed) return std::unexpected(cli::already_reported());
    return {};
  }
  template <typename Console>
  base::Status operator()(const Console&) const {
    return base::fail("internal: remote-console subcommand routed through sync dispatcher");
  }
};

}  // namespace

base::Status remote_command(const cli::RemoteCommand& command) { return std::visit(RemoteArms{}, command); }

}  // namespace signal_cli

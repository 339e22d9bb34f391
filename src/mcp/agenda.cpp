// The agenda's views and the `code_agenda` actions; see agenda.h.
#include "mcp/agenda.h"

#include <exception>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "workspace/file_lock.h"

namespace mcp {
namespace {

constexpr std::string_view kDoneMark = "\u2713";  // ✓
constexpr std::string_view kOpenMark = "\u25CB";  // ○

// Marks the lock broken when its holder leaves by an exception.
class PoisonOnUnwind {
 public:
  // Remembers how many exceptions were already in flight, so a guard made while another exception
  // unwinds does not take that one for its own. With 0 at construction, a count of 1 in the
  // destructor means this scope is being left by a throw.
  explicit PoisonOnUnwind(bool& poisoned) : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
  ~PoisonOnUnwind() {
    // An error handed back as std::unexpected is an ordinary return and leaves the flag alone.
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }
  PoisonOnUnwind(const PoisonOnUnwind&) = delete;
  PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

 private:
  bool& poisoned_;
  int exceptions_;
};

// The file is written after every change, and a change counts only once it
// is stored: a write that fails (a link planted at `.cvn/agenda.json`, a
// full disk) leaves the agenda as it was and says why, rather than
// answering as if the item were kept.
std::optional<std::string> store(Agenda& agenda, Agenda changed, const std::filesystem::path& root) {
  // The save runs on the changed copy; `agenda` is assigned after it succeeds, so memory never
  // runs ahead of the file.
  if (auto saved = changed.save(root); !saved)
    return fmt::format("The agenda was not changed: it could not be stored ({})", saved.error().one_line());
  agenda = std::move(changed);
  return std::nullopt;
}

AgendaToolResult add_item(Agenda& agenda, const std::filesystem::path& root, const nlohmann::json& arguments) {
  auto text = arguments.find("text");
  // The type is tested before get_ref, which throws on a mismatch; a throw here would mark the
  // whole agenda broken instead of refusing one call.
  if (text == arguments.end() || !text->is_string() || text->get_ref<const std::string&>().empty())
    return std::unexpected("Provide text=\"task description\" with action=add");
  const std::string& task = text->get_ref<const std::string&>();
  // Working on a copy also protects the numbering: if next_id is 4 and the write fails, the copy's
  // 5 is dropped and the next add hands out 5 again.
  Agenda changed = agenda;
  std::uint64_t id = changed.add(task);
  if (auto failed = store(agenda, std::move(changed), root)) return std::unexpected(*failed);
  return fmt::format("Added item [{}]: {}\n\n{}", id, task, render_agenda(agenda));
}

AgendaToolResult set_items(Agenda& agenda, const std::filesystem::path& root, const nlohmann::json& arguments) {
  std::vector<std::string> texts;
  auto items = arguments.find("items");
  if (items != arguments.end() && items->is_array()) {
    // Elements that are not strings are skipped without an error: ["a", 7, "b"] gives item 1 "a"
    // and item 2 "b", and the answer counts 2.
    for (const auto& element : *items)
      if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  // Also reached when `items` is missing, is no array or holds no string. An empty list is refused
  // here, so emptying the agenda takes action=clear.
  if (texts.empty()) return std::unexpected("Provide items=[\"task1\", \"task2\", ...] with action=set");
  Agenda changed = agenda;
  changed.set_items(texts);
  if (auto failed = store(agenda, std::move(changed), root)) return std::unexpected(*failed);
  return fmt::format(
      "Agenda set: {} item(s). I'll remind you after every tool call until each is ticked off.\n\n{}",
      texts.size(), render_agenda(agenda));
}

AgendaToolResult mark_done(Agenda& agenda, const std::filesystem::path& root, const nlohmann::json& arguments) {
  // Only a plain whole number above 0 counts: 2.0, 1e0, -1 and "2" are
  // refused alike (the JSON reader keeps a written fraction or exponent as
  // a floating-point value).
  auto id_value = arguments.find("id");
  // Each value is compared in the type it is stored in: an unsigned id above the signed 64-bit
  // range would turn negative if read as signed, and be refused for the wrong reason.
  if (id_value == arguments.end() || !id_value->is_number_integer() ||
      (id_value->is_number_unsigned() ? id_value->get<std::uint64_t>() == 0 : id_value->get<std::int64_t>() <= 0))
    return std::unexpected("Provide id=N (the item number) with action=done");
  const std::uint64_t id = id_value->get<std::uint64_t>();
  Agenda changed = agenda;
  // An unknown id returns before the store, so the file is not touched. Ticking an item that is
  // already done succeeds again and rewrites the file.
  if (!changed.mark_done(id)) return std::unexpected(fmt::format("No item with id={}. Use action=list to see current IDs.", id));
  if (auto failed = store(agenda, std::move(changed), root)) return std::unexpected(*failed);
  // Counted after the store, when `agenda` already holds the ticked item, so the item just done is
  // not among the remaining ones.
  size_t open = 0;
  for (const auto& item : agenda.items)
    if (!item.done) ++open;
  if (open > 0)
    return fmt::format("{} Item [{}] done. {} item(s) remaining.\n\n{}", kDoneMark, id, open, render_agenda(agenda));
  return fmt::format("{} Item [{}] done. All items complete!\n\n{}", kDoneMark, id, render_agenda(agenda));
}

// Runs with the caller holding the agenda's mutex. A missing action, or one that is not a string,
// falls back to "list", which changes nothing; an unknown string is an error.
AgendaToolResult run_action(Agenda& agenda, const std::filesystem::path& root, const nlohmann::json& arguments) {
  std::string action = "list";
  if (arguments.is_object()) {
    auto given = arguments.find("action");
    if (given != arguments.end() && given->is_string()) action = given->get<std::string>();
  }
  // Arguments that are not an object hold none of the members below.
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  // Both branches are const lvalues, so this binds a reference without copying the arguments; the
  // static empty object outlives the call.
  const nlohmann::json& args = arguments.is_object() ? arguments : kNoArguments;
  if (action == "list") return render_agenda(agenda);
  if (action == "add") return add_item(agenda, root, args);
  if (action == "set") return set_items(agenda, root, args);
  if (action == "done") return mark_done(agenda, root, args);
  if (action == "clear") {
    // Clearing goes through copy and store like the other changes, so a failed write keeps the
    // items.
    Agenda changed = agenda;
    changed.clear();
    if (auto failed = store(agenda, std::move(changed), root)) return std::unexpected(*failed);
    return std::string("Agenda cleared.");
  }
  return std::unexpected(fmt::format("Unknown action '{}'. Use: set, add, done, list, clear", action));
}

}  // namespace

std::string render_agenda(const Agenda& agenda) {
  if (agenda.items.empty()) return "Agenda is empty.";
  std::string text = "## Agenda\n\n";
  size_t done = 0;
  for (const auto& item : agenda.items) {
    if (item.done) ++done;
    text += fmt::format("{} [{}] {}\n", item.done ? kDoneMark : kOpenMark, item.id, item.text);
  }
  // Three items with one ticked give "1/3 complete".
  text += fmt::format("\n{}/{} complete", done, agenda.items.size());
  return text;
}

std::string with_pending_reminder(const Agenda& agenda, std::string output) {
  std::vector<std::string> lines;
  for (const auto& item : agenda.items)
    if (!item.done) lines.push_back(fmt::format("  {} [{}] {}", kOpenMark, item.id, item.text));
  // With nothing open the output goes back untouched, without even the separator line.
  if (lines.empty()) return output;
  output += fmt::format(
      "\n\n---\n\U0001F4CB **{} agenda item(s) still pending:**\n{}\nCall `code_agenda(action=\"done\", id=N)` "
      "when finished, or `code_agenda(action=\"list\")` to review.",
      lines.size(), fmt::join(lines, "\n"));
  return output;
}

// Loads from the member root_, since the parameter has been moved from by then; this relies on
// root_ being declared before agenda_.
SharedAgenda::SharedAgenda(std::filesystem::path root) : root_(std::move(root)), agenda_(Agenda::load(root_)) {}

SharedAgenda::SharedAgenda(std::filesystem::path root, Agenda agenda)
    : root_(std::move(root)), agenda_(std::move(agenda)) {}

void SharedAgenda::refresh_from_file() {
  // An agenda stored with no items does replace the one in memory, so a clear made by another
  // server is taken over.
  if (auto stored = Agenda::load_stored(root_)) agenda_ = std::move(*stored);
}

AgendaToolResult SharedAgenda::handle(const nlohmann::json& arguments) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected("Agenda lock poisoned");
  // Declared after the lock and so destroyed before it: the flag is set while the mutex is still
  // held, and the next caller sees it.
  PoisonOnUnwind guard(poisoned_);
  // A tree whose lock cannot be taken (nothing there can be written
  // either) is served from memory, as before.
  auto held = workspace::FileLock::acquire_state(root_, "agenda.lock");
  // `held` lives until the call returns, so the read here and the save in run_action fall under
  // one file lock, and another server's change cannot slip in between.
  if (held) refresh_from_file();
  return run_action(agenda_, root_, arguments);
}

std::string SharedAgenda::append_pending_reminder(std::string output) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return output;
  PoisonOnUnwind guard(poisoned_);
  // Replaced by rename, the file reads whole without the lock.
  refresh_from_file();
  return with_pending_reminder(agenda_, std::move(output));
}

Agenda SharedAgenda::snapshot() {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released. It is the list in memory as it stands: the file
  // is not read again and the broken mark is not consulted.
  return agenda_;
}

AgendaToolResult handle_code_agenda(SharedAgenda& agenda, const nlohmann::json& arguments) {
  return agenda.handle(arguments);
}

std::string pending_reminder(const McpServerState& state) {
  if (!state.agenda) return "";
  // Starting from an empty string leaves just the reminder block, which begins with its own blank
  // line and separator.
  return state.agenda->append_pending_reminder("");
}

void register_agenda_tool(ToolTable& table) {
  table.set_handler("code_agenda", [](McpServerState& state, const nlohmann::json& arguments, RequestContext&) {
    // ToolResult is spelled out because a lambda's deduced return type must be the same in both
    // returns.
    if (!state.agenda) return ToolResult(std::unexpected("Agenda not loaded"));
    return handle_code_agenda(*state.agenda, arguments);
  });
}

}  // namespace mcp

// The note on unlinked calls; see unlinked_calls.h.
#include "tools/navigation/unlinked_calls.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "parse/call_evidence.h"
#include "parse/language.h"
#include "parse/call_rules.h"
#include "parse/line_base.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/list_filters.h"

namespace handlers_core {
namespace {

// How many records of one name are read: beyond it the note says "at
// least", which is all a reader needs of a name called that often.
constexpr std::size_t kRecordsRead = 2000;
// A callers list this long already shows the reader where to look; the
// note then comes only when the unlinked calls outnumber it.
constexpr std::size_t kFewCallers = 10;
// What the note lists: files, and lines of each.
constexpr std::size_t kFilesShown = 8;
constexpr std::size_t kLinesShown = 8;
// The callers listed of a name defined outside the graph: enough to show
// who uses it, few enough for an agent's context.
constexpr std::size_t kUndefinedCallersShown = 100;

}  // namespace

bool on_object_of_unknown_type(std::string_view evidence) {
  const parser::CallEvidence said = parser::decode_call_evidence(evidence);
  // An owner only by the object's name (`parser.feed()` read as a class
  // Parser, if there is one) types nothing.
  return said.member && (said.owner.empty() || said.loose_owner) && said.modules.empty() && said.holder.empty() &&
         said.guard.empty() && !said.type_use && !said.type_named;
}

std::string render_unlinked_note(std::string_view name, const std::vector<backend::UnlinkedCall>& calls, bool more,
                                 std::string_view definition_file, std::size_t listed) {
  std::map<std::string, std::set<std::int64_t>> lines_by_file;
  for (const backend::UnlinkedCall& call : calls) {
    if (!on_object_of_unknown_type(call.evidence)) continue;
    std::uint64_t dropped = 0;
    if (!keep_caller(call.caller_name, call.caller_file, name, definition_file, dropped)) continue;
    lines_by_file[call.caller_file].insert(call.call_lines.begin(), call.call_lines.end());
  }
  std::size_t count = 0;
  for (const auto& [file, lines] : lines_by_file) count += lines.size();
  if (count == 0 || (listed >= kFewCallers && count <= listed)) return {};

  std::string note = fmt::format("\n\n{}{} call{} of '{}' in {} other file{} left unlinked: the object's type is unknown, "
                                 "so {} not counted as {}:",
                                 more ? "At least " : "", count, plural_ending(count), name, lines_by_file.size(),
                                 plural_ending(lines_by_file.size()), count == 1 ? "it is" : "they are",
                                 count == 1 ? "a caller" : "callers");
  std::size_t files_shown = 0;
  for (const auto& [file, lines] : lines_by_file) {
    if (files_shown == kFilesShown) break;
    ++files_shown;
    std::vector<std::int64_t> shown(lines.begin(), std::next(lines.begin(), std::min(lines.size(), kLinesShown)));
    note += fmt::format("\n  {}:{}", file.empty() ? "?" : file, fmt::join(shown, ", "));
    if (lines.size() > shown.size()) note += fmt::format(" and {} more", lines.size() - shown.size());
  }
  if (files_shown < lines_by_file.size()) {
    const std::size_t files_left = lines_by_file.size() - files_shown;
    note += fmt::format("\n  ... and {} more file{}", files_left, plural_ending(files_left));
  }
  return note;
}

std::string unlinked_calls_note(const backend::Backend& graph, std::string_view name,
                                std::string_view definition_file, std::size_t listed) {
  const std::string_view called = parser::short_callee_name(name);
  if (called.empty()) return {};
  auto found = unlinked_calls_on_objects(graph, called);
  if (!found) return {};
  return render_unlinked_note(called, found->calls, found->more, definition_file, listed);
}

base::Result<backend::UnlinkedCalls> unlinked_calls_on_objects(const backend::Backend& graph,
                                                               std::string_view called) {
  // Only calls on objects can be of an untyped object.
  return graph.unlinked_calls_named(called, kRecordsRead, backend::RecordedCalls::OnObjects);
}

namespace {

// The records' callers in file and line order, each once, at most `shown`
// of them, then the count of the rest; `verb` says what each line does
// ("calls", "reads").
std::string caller_list(std::vector<const backend::UnlinkedCall*> records, std::size_t shown, std::string_view verb,
                        std::string_view at_least) {
  const std::string_view doing = verb == "calls" ? "calling" : "reading";
  std::ranges::stable_sort(records, {}, [](const backend::UnlinkedCall* call) {
    return std::tie(call->caller_file, call->caller_line);
  });
  std::string text;
  for (std::size_t i = 0; i < records.size() && i < shown; ++i) {
    const backend::UnlinkedCall& call = *records[i];
    text += fmt::format("\n- {} ({}:{}", call.caller_name, call.caller_file, graph::display_line(call.caller_line));
    if (!call.call_lines.empty()) text += fmt::format(" \u2192 {} at :{}", verb, fmt::join(call.call_lines, ", :"));
    text += ")";
  }
  if (records.size() > shown)
    text += fmt::format("\n... and {}{} more {} function{} (narrow with code_grep and its path)", at_least,
                        records.size() - shown, doing, plural_ending(records.size() - shown));
  return text;
}

bool only_c_family(const std::set<std::string>& files) {
  return std::ranges::all_of(files, [](const std::string& file) {
    const parser::Language language = parser::language_of_path(file);
    return language == parser::Language::C || language == parser::Language::Cpp;
  });
}

}  // namespace

std::string render_undefined_callee_calls(std::string_view name, const std::vector<backend::UnlinkedCall>& calls,
                                          bool more, std::size_t shown, bool with_value_reads) {
  std::vector<const backend::UnlinkedCall*> plain, value_reads;
  std::set<std::string> files, reading_files;
  std::size_t call_count = 0, read_count = 0;
  for (const backend::UnlinkedCall& call : calls) {
    if (call.callee != name) continue;
    // A name handed to a macro is a call only where the macro calls it,
    // which the resolver alone tells (`READ_ONCE(jiffies)` is none).
    // Nor is a bare name read as a value (`current`, a global), which only
    // an object-like macro makes one, nor a C++ definition's head macro
    // (`TEST_F(Suite, Name) {`), which runs only its body's calls.
    if (!call.evidence.empty()) {
      const parser::CallEvidence said = parser::decode_call_evidence(call.evidence);
      if (said.value_use && said.macro_gate.empty() && !said.macro_head) {
        value_reads.push_back(&call);
        reading_files.insert(call.caller_file);
        read_count += std::max<std::size_t>(call.call_lines.size(), 1);
      }
      if (!said.macro_gate.empty() || said.value_use || said.macro_head) continue;
    }
    plain.push_back(&call);
    files.insert(call.caller_file);
    call_count += std::max<std::size_t>(call.call_lines.size(), 1);
  }
  const std::string_view at_least = more ? "at least " : "";
  if (plain.empty()) {
    // Read as a value alone (Linux's `current`, `#define current
    // get_current()`): no call, yet the functions using the name are what
    // was asked.
    if (!with_value_reads || value_reads.empty()) return {};
    std::string head = fmt::format(
        "No definition of '{}' is in the graph and no call of it is recorded, but {}{} function{} in {} file{} read "
        "it as a value ({}{} read{}; {}):",
        name, at_least, value_reads.size(), plural_ending(value_reads.size()), reading_files.size(),
        plural_ending(reading_files.size()), at_least, read_count, plural_ending(read_count),
        only_c_family(reading_files)
            ? "an object-like C macro, of which the graph keeps no node, or a global defined outside the indexed files"
            : "a global defined outside the indexed files, or a macro");
    return head + caller_list(std::move(value_reads), shown, "reads", at_least);
  }
  // Called from C and C++ alone, the name is most often a macro (min, max,
  // ARRAY_SIZE, list_for_each_entry), which the graph keeps no node of.
  const std::string_view why = only_c_family(files)
                                   ? "it is a C macro, of which the graph keeps no node, or is defined outside the "
                                     "indexed files"
                                   : "it is defined outside the indexed files, or made by a macro";
  std::string head = fmt::format(
      "No definition of '{}' is in the graph ({}), so no call of it is linked to one. Its calls as recorded: {}{} "
      "call{} from {} function{} in {} file{}:",
      name, why, at_least, call_count, plural_ending(call_count), plain.size(), plural_ending(plain.size()),
      files.size(), plural_ending(files.size()));
  return head + caller_list(std::move(plain), shown, "calls", at_least);
}

std::string undefined_callee_calls(const backend::Backend& graph, std::string_view name, bool with_value_reads) {
  if (name.empty()) return {};
  auto found = graph.unlinked_calls_named(name, kRecordsRead);
  if (!found) return {};
  return render_undefined_callee_calls(name, found->calls, found->more, kUndefinedCallersShown, with_value_reads);
}

}  // namespace handlers_core

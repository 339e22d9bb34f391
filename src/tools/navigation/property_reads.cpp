// See property_reads.h.
#include "tools/navigation/property_reads.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/process.h"
#include "base/text.h"
#include "parse/line_base.h"
#include "parse/call_rules.h"
#include "parse/language.h"
#include "parse/python_property_list.h"
#include "parse/value_use.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/methods_of_language.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

// Whether the line reads `.attribute` somewhere: an occurrence as a whole
// name after a dot that no `=` assigns (a `==` compares, and reads).
bool reads_attribute(std::string_view line, std::string_view attribute) {
  // (A comment after the code names nothing.)
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  const std::string dotted = "." + std::string(attribute);
  // Each occurrence is tried until one reads: in `a.size = b.size` the first is assigned, and the
  // second makes the line a read.
  for (std::size_t at = line.find(dotted); at != std::string_view::npos; at = line.find(dotted, at + 1)) {
    const std::size_t end = at + dotted.size();
    // Skips longer names, such as `.sizes` when `size` is asked.
    if (end < line.size() && parser::is_identifier_char(line[end])) continue;
    std::size_t next = end;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    // A lone `=` after optional blanks assigns. `x.size == 2` is a read because a second `=`
    // follows, and `x.size += 1` is one too, since the next character is `+`.
    const bool assigned = next < line.size() && line[next] == '=' && (next + 1 >= line.size() || line[next + 1] != '=');
    if (!assigned) return true;
  }
  return false;
}

}  // namespace

// Works from methods to classes: each Python method with the member's name is placed in its
// innermost class, and kept only if that class's stored field text lists it as a property. A
// lookup that fails drops that one candidate and the rest go on.
std::vector<PropertyDefinition> python_properties_named(const backend::Backend& graph, std::string_view name,
                                                        std::string_view file_hint) {
  std::vector<PropertyDefinition> found;
  std::string_view owner;
  std::string_view member = name;
  if (const std::optional<OwnerMemberName> parts = split_owner_member(name)) {
    owner = parts->owner;
    member = parts->member;
  }
  if (!parser::is_identifier(member)) return found;
  for (const backend::NodeRow& method : methods_named_in(graph, member, parser::Language::Python, file_hint)) {
    auto in_file = graph.nodes_of_files({method.file_path});
    if (!in_file) continue;
    const backend::NodeRow* holder = innermost_class_of(*in_file, method);
    // A function outside a class has no holder and cannot be a property. A given owner must equal
    // the class name exactly, so "Props.size" passes over `size` in other classes.
    if (holder == nullptr || (!owner.empty() && holder->name != owner)) continue;
    auto kept = graph.stored_field_types({holder->id});
    // Two checks: the lookup may fail, or succeed and hold nothing.
    if (!kept || !*kept) continue;
    auto fields = (*kept)->find(holder->id);
    if (fields == (*kept)->end() || !parser::python_property_listed(fields->second, member)) continue;
    found.push_back({holder->name, method.file_path, graph::display_line(method.start_line)});
  }
  return found;
}

AttributeReads python_attribute_reads(const std::filesystem::path& root, std::string_view attribute, std::size_t limit) {
  AttributeReads reads;
  // The name goes into a regular expression below, so only a plain identifier is let through;
  // other text could change what the pattern matches.
  if (root.empty() || !parser::is_identifier(attribute)) return reads;
  base::ProcessRequest search;
  // rg only narrows the lines down; `reads_attribute` then rejects assignments and comments.
  // `--no-config` keeps a user's own rg settings from altering the output that is parsed below,
  // and `--sort=path` makes the first `limit` reads the first in path order.
  search.argv = {"rg",         "--no-config", "--color=never", "-n",           "--no-heading", "--with-filename",
                 "--sort=path", "-g",          "*.py",          "-g",           "!node_modules", "-g",
                 "!.cvn",       "-e",          fmt::format("\\.{}\\b", attribute), "."};
  search.cwd = root;
  search.timeout = std::chrono::seconds(20);
  auto ran = base::run_process(search);
  // Output cut short by the time-out is dropped whole, so a partial count is not given as the
  // total.
  if (!ran || ran->timed_out) return reads;
  for (std::string_view hit : base::split_lines(ran->stdout_text)) {
    // "./path:line:text"
    const std::size_t path_end = hit.find(':');
    if (path_end == std::string_view::npos) continue;
    const std::size_t line_end = hit.find(':', path_end + 1);
    // For "./a.py:12:x.size" the colons are at 6 and 9, which leaves "12" between them. An empty
    // number is skipped here, and one with other characters by the `digits` check.
    if (line_end == std::string_view::npos || line_end == path_end + 1) continue;
    std::uint64_t line = 0;
    bool digits = true;
    for (char c : hit.substr(path_end + 1, line_end - path_end - 1)) {
      if (c < '0' || c > '9') digits = false;
      else line = line * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::string_view text = base::trim_white_space(hit.substr(line_end + 1));
    if (!digits || text.starts_with('#') || !reads_attribute(text, attribute)) continue;
    // Counted before the limit is applied, so the note can tell how many reads are not shown.
    ++reads.total;
    if (reads.shown.size() < limit) {
      std::string_view path = hit.substr(0, path_end);
      // Removed and put back, so the stored path has one "./" whether or not rg printed it.
      if (path.starts_with("./")) path.remove_prefix(2);
      reads.shown.push_back({"./" + std::string(path), line, std::string(text)});
    }
  }
  return reads;
}

// Ends in one of three ways: nothing without properties, a single sentence when no read was found,
// or a list of reads.
std::string property_reads_note(std::string_view attribute, const std::vector<PropertyDefinition>& properties,
                                const AttributeReads& reads) {
  if (properties.empty()) return {};
  std::string places;
  for (const PropertyDefinition& property : properties)
    places += fmt::format("{}{} ({}:{})", places.empty() ? "" : ", ", property.owner, property.file, property.line);
  std::string out = fmt::format(
      "\n\n'{}' is a property of {}: `obj.{}` reads it, which runs its getter, and a read is no call, so no call "
      "edge ends at it.",
      attribute, places, attribute);
  if (reads.total == 0) return out + fmt::format(" No line of the project's Python files reads `.{}`.", attribute);
  out += fmt::format(
      " {} line{} of the project's Python files {} `.{}` (of any object: which class each one reads, the graph "
      "does not say):\n",
      reads.total, plural_ending(reads.total), reads.total == 1 ? "reads" : "read", attribute);
  for (const AttributeRead& read : reads.shown) out += fmt::format("  • {}:{}: {}\n", read.file, read.line, read.text);
  // With 12 reads and 10 shown, this adds "... and 2 more".
  if (reads.total > reads.shown.size()) out += fmt::format("  ... and {} more\n", reads.total - reads.shown.size());
  // Drops the final line break. There is one even when no read is shown, because the sentence
  // before the list ends in it.
  out.pop_back();
  return out;
}

}  // namespace handlers_core

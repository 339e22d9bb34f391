// The agenda as the server uses it: its text view, the pending reminder the
// tool call pipeline appends after other tools, and the `code_agenda` tool.
//
// `SharedAgenda` is the agenda of one running server behind a plain mutex
// (never held across a suspension point). A holder that leaves by an
// exception marks the lock broken; from then on the tool answers "Agenda
// lock poisoned" and the reminder adds nothing, since the list in memory may
// be half changed. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/agenda_record.h"

namespace mcp {

struct McpServerState;
class ToolTable;

// A tool's result: the success text, or the error text that ends the call.
using AgendaToolResult = std::expected<std::string, std::string>;

// "Agenda is empty.", or the heading, one line per item and the count line.
std::string render_agenda(const Agenda& agenda);

// `output` followed by the block listing the open items; unchanged when
// every item is done.
std::string with_pending_reminder(const Agenda& agenda, std::string output);

// Several servers may keep one project's agenda (a daemon and a plain
// `cvn mcp`, or two plain ones): each change starts from the file as it
// stands, under the file lock `.cvn/agenda.lock`, so no server writes back
// a list that lacks another's items; the reminder reads the file too.
class SharedAgenda {
 public:
  // Reads `<root>/.cvn/agenda.json`; later changes are written back.
  explicit SharedAgenda(std::filesystem::path root);
  // An agenda already in memory, for callers that loaded it themselves.
  SharedAgenda(std::filesystem::path root, Agenda agenda);

  // Runs one `code_agenda` call under the lock.
  AgendaToolResult handle(const nlohmann::json& arguments);
  // The pending reminder built under the lock; nothing added when it is broken.
  std::string append_pending_reminder(std::string output);

  // A copy of the agenda in memory (for tests and reports).
  Agenda snapshot();
  const std::filesystem::path& root() const { return root_; }

 private:
  // The file's agenda in place of the one in memory when the file reads
  // as one (a missing or damaged file leaves memory as it is). Under mutex_.
  void refresh_from_file();

  std::filesystem::path root_;
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  Agenda agenda_;          // guarded by mutex_
};

// The handler of the tool `code_agenda`.
AgendaToolResult handle_code_agenda(SharedAgenda& agenda, const nlohmann::json& arguments);

// The pending reminder of a server's agenda as the text to append: "" when
// nothing is open, the state has no agenda or its lock is broken.
std::string pending_reminder(const McpServerState& state);

// Puts `code_agenda` in the table, over the state's agenda.
void register_agenda_tool(ToolTable& table);

}  // namespace mcp

#include "dispatch/plan_state_dump.h"

#include <filesystem>
#include <string>

#include "base/state_files.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "base/text.h"
#include "records/codec.h"
#include "records/json_writer.h"
#include "plan/state_writer.h"

namespace dispatch {

namespace {

// Printed when the state file cannot be read, e.g. in a read-only folder.
constexpr std::string_view kFallbackState = R"({"schema_version":1,"active_plans":[],"pending_notifications":[]})";

void print_stranded_warning(const std::string& text) {
  auto value = records::parse_dynamic(text);
  if (!value || !value->is_object()) return;
  auto it = value->find("pending_notifications");
  if (it == value->end() || !it->is_array() || it->empty()) return;
  base::print("[cvn] {} stranded dispatch notification(s):\n", it->size());
  for (const auto& notification : *it) base::print("  {}\n", records::write_dynamic(notification, false));
}

}  // namespace

base::Status run_plan_state_dump(const cli::plan::StateDump& command) {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return base::fail("cannot determine the current directory: {}", ec.message());

  // A failed refresh leaves the previous file (or none) to be shown.
  (void)state_writer::write_state(cwd);
  auto read = base::read_state_file(cwd, state_writer::state_path(cwd).filename());
  const std::string text = read && base::is_valid_utf8(*read) ? *read : std::string(kFallbackState);

  if (!command.human_stranded) {
    base::write_stdout(text + "\n");
    return {};
  }
  print_stranded_warning(text);
  return {};
}

}  // namespace dispatch

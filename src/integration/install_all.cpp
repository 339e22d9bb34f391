// See install_all.h.
#include "integration/install_all.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/output.h"
#include "integration/clients.h"

namespace install {

InstallResults install_all_clients() {
  InstallResults results;
  for (const auto& installer : all_installers()) {
    InstallOutcome outcome = installer->detected() ? installer->install() : InstallOutcome::skipped();
    results.emplace_back(std::move(outcome), std::string(installer->name()));
  }
  return results;
}

std::string install_results_text(const InstallResults& results) {
  size_t width = 0;
  for (const auto& [outcome, name] : results) width = std::max(width, name.size());
  std::string text;
  bool configured = false;
  bool found = false;  // a client that is there, even one whose file was refused
  for (const auto& [outcome, name] : results) {
    std::string_view mark, said;
    std::string failure;
    switch (outcome.kind) {
      case InstallOutcome::Kind::Created: mark = "✓"; said = "created"; configured = true; break;
      case InstallOutcome::Kind::Added: mark = "✓"; said = "added corvane entry"; configured = true; break;
      case InstallOutcome::Kind::AlreadyConfigured: mark = "·"; said = "already configured"; configured = true; break;
      case InstallOutcome::Kind::Skipped: mark = "—"; said = "not installed (skipped)"; break;
      case InstallOutcome::Kind::Failed:
        found = true;
        mark = "✗";
        failure = "failed — " + outcome.message;
        said = failure;
        break;
    }
    const std::string note = outcome.note.empty() ? std::string() : " — " + outcome.note;
    text += fmt::format("  {} {:<{}}  {}{}\n", mark, name, width, said, note);
  }
  // The hint is for a machine without clients: after a refused file it
  // would tell a user whose clients are all there to install one.
  if (!configured && !found)
    text +=
        "\n"
        "  No supported AI clients detected.\n"
        "  Install one of: Claude Code, Cursor, Windsurf, Cline, OpenCode,\n"
        "                  Continue, Zed, Codex CLI, or Gemini CLI.\n";
  return text;
}

void print_install_results(const InstallResults& results) { base::write_stdout(install_results_text(results)); }

RemoveResults uninstall_all_clients() {
  RemoveResults results;
  for (const auto& installer : all_installers())
    if (installer->removed_through_file()) results.emplace_back(installer->uninstall(), std::string(installer->name()));
  return results;
}

std::string uninstall_results_text(const RemoveResults& results) {
  size_t width = 0;
  for (const auto& [outcome, name] : results) width = std::max(width, name.size());
  std::string text;
  for (const auto& [outcome, name] : results) {
    switch (outcome.kind) {
      case RemoveOutcome::Kind::Removed: text += fmt::format("  ✓ {:<{}}  removed corvane entry\n", name, width); break;
      case RemoveOutcome::Kind::NotPresent: text += fmt::format("  · {:<{}}  no corvane entry\n", name, width); break;
      case RemoveOutcome::Kind::Failed:
        text += fmt::format("  ✗ {:<{}}  failed — {}\n", name, width, outcome.message);
        break;
    }
  }
  return text;
}

std::vector<std::string> clients_still_registered() {
  std::vector<std::string> names;
  for (const auto& installer : all_installers())
    if (installer->removed_through_file() && installer->is_configured() == ConfigState::present())
      names.emplace_back(installer->name());
  return names;
}

}  // namespace install

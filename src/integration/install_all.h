// Registering the MCP server in every detected client, and the report of
// what happened: one line per client, in the fixed installer order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "integration/client_installer.h"

namespace install {

using InstallResults = std::vector<std::pair<InstallOutcome, std::string>>;

// Nine pairs (outcome, client name); a client that is not detected is
// Skipped without being touched. Prints nothing; never fails as a whole.
InstallResults install_all_clients();

// The report as text, lines ending in a line feed, with the hint when no
// client was configured.
std::string install_results_text(const InstallResults& results);

// The report on standard output.
void print_install_results(const InstallResults& results);

using RemoveResults = std::vector<std::pair<RemoveOutcome, std::string>>;

// Takes the entry out of every client whose file cvn writes, detected or
// not (a file left from an earlier install counts): one pair per client in
// the installer order. Prints nothing.
RemoveResults uninstall_all_clients();

// One line per client, lines ending in a line feed.
std::string uninstall_results_text(const RemoveResults& results);

// The clients whose user-wide file still holds the entry.
std::vector<std::string> clients_still_registered();

}  // namespace install

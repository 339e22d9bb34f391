// The diagram upload to the console service: one POST per view, stopping
// at the first failure, never failing the run. Nothing leaves the machine
// unless a console address is configured: the built-in one is a build
// setting that is empty by default, CVN_API_BASE names another.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "mcp/project_key.h"
#include "reports/net/http_post.h"

namespace diagrams {

// The built-in console address (a build setting: -DCVN_CONSOLE_API_BASE="https://...").
std::string built_in_console_base();

struct UploadOptions {
  std::function<base::Result<reports_net::HttpReply>(const reports_net::PostRequest&)> endpoint;  // default: post_json
};

// `views` as (name, text) in the run's manifest order; er, when present,
// is sent third. Prints the success line unless quiet; a missing address
// gives one note on standard error unless quiet.
void upload_views(const std::vector<std::pair<std::string, std::string>>& views, const std::string& graph_version,
                  const std::filesystem::path& root, bool quiet, const UploadOptions& options = {});

}  // namespace diagrams

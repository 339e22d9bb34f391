// See mcp_self_test.h.
#include "dispatch/mcp_self_test.h"

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/output.h"
#include "base/program_version.h"
#include "base/text.h"
#include "cli/error_report.h"
#include "mcp/server_settings.h"
#include "memory/http_client.h"

namespace main {

namespace {

constexpr int kMaxRedirects = 5;

// The HTTP client never follows a redirect by itself (so a reply cannot
// send a request where the caller did not mean it to go); the health
// check follows up to five, as a browser would, and needs a final 200.
bool answers_200(const std::string& address) {
  std::string url = address;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    auto response = http_client::perform({.method = "GET", .url = url});
    if (!response) return false;
    if (response->status >= 300 && response->status < 400 && response->redirect_url) {
      url = *response->redirect_url;
      continue;
    }
    return response->status == 200;
  }
  return false;
}

nlohmann::json check(std::string name, bool ok, std::string detail) {
  return {{"name", std::move(name)}, {"ok", ok}, {"detail", std::move(detail)}};
}

}  // namespace

std::optional<std::string> memory_health_address(const char* configured) {
  if (configured == nullptr) return std::nullopt;
  if (!base::is_valid_utf8(configured) || base::trim_white_space(configured).empty()) return std::nullopt;
  // "true" names this machine's memory server, as it does for the tools.
  std::string value = mcp::self_hosted_endpoint(configured);
  while (value.ends_with('/')) value.pop_back();
  if (value.ends_with("/product")) value.resize(value.size() - std::string_view("/product").size());
  return value + "/health";
}

base::Status run_mcp_self_test() {
  nlohmann::json checks = nlohmann::json::array();
  checks.push_back(check("binary_version", true, base::kProgramVersion));

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  const bool cwd_ok = !ec && std::filesystem::is_directory(cwd, ec) && !ec;
  checks.push_back(check("cwd_readable", cwd_ok, ""));

  if (auto address = memory_health_address(std::getenv("CV_MEMOS_SELF_HOSTED")))
    checks.push_back(check("memory_server", answers_200(*address), *address));
  else
    checks.push_back(check("memory_server", true, "skipped (no CV_MEMOS_SELF_HOSTED)"));

  bool all_ok = true;
  for (const auto& entry : checks) all_ok = all_ok && entry["ok"].get<bool>();
  // nlohmann keeps object keys sorted: checks, ok, version; detail, name, ok.
  const nlohmann::json report = {{"checks", checks}, {"ok", all_ok}, {"version", base::kProgramVersion}};
  base::write_stdout(report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  if (!all_ok) return std::unexpected(cli::already_reported());
  return {};
}

}  // namespace main

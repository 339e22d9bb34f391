// The diagram upload; see upload.h.
#include "reports/diagrams/upload.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/canonical_path.h"
#include "base/output.h"
#include "base/text.h"
#include "records/json_writer.h"

#ifndef CVN_CONSOLE_API_BASE
// Posts the finished diagrams to the console service, one JSON body per view. upload_views settles
// the address first, then the project name and the sending order, and only then starts the
// requests, each of which waits for the reply to the one before. The empty default here makes it
// stop before any request when the environment names no address either.
#define CVN_CONSOLE_API_BASE ""
#endif

namespace diagrams {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUserAgent = "cvn/0.9.183";

// The literals hold no quotes around the values, because append_escaped writes them along with the
// escaped text.
std::string upload_body(const std::string& graph_version, const std::string& mermaid, const std::string& name,
                        const std::string& view) {
  std::string body = "{\"graph_version\":";
  records::append_escaped(body, graph_version);
  body += ",\"mermaid\":";
  records::append_escaped(body, mermaid);
  body += ",\"name\":";
  records::append_escaped(body, name);
  body += ",\"view\":";
  records::append_escaped(body, view);
  body += "}";
  return body;
}

}  // namespace

std::string built_in_console_base() { return CVN_CONSOLE_API_BASE; }

void upload_views(const std::vector<std::pair<std::string, std::string>>& views, const std::string& graph_version,
                  const fs::path& root, bool quiet, const UploadOptions& options) {
  const char* configured = std::getenv("CVN_API_BASE");
  // A variable that is set but empty still wins over the built-in address, so it turns the upload
  // off.
  const std::string base = configured != nullptr ? std::string(configured) : built_in_console_base();
  if (base.empty()) {
    if (!quiet)
      base::write_stderr(
          "note: diagrams not uploaded: no console address is configured (set CVN_API_BASE, or pass --no-upload)\n");
    return;
  }
  const std::string url = base + "/project/" + project_key(root) + "/diagrams";
  const fs::path canonical = base::canonical_or_same(root);
  std::string name = canonical.filename().string();
  // The file system root has no file name, and JSON text has to be UTF-8, so both cases fall back
  // to a fixed name.
  if (name.empty() || !base::is_valid_utf8(name)) name = "project";

  // Holds pointers into the caller's views, so the diagram texts are not copied for reordering.
  std::vector<const std::pair<std::string, std::string>*> order;
  const std::pair<std::string, std::string>* er = nullptr;
  // Found before the second loop, since "er" may stand after "hotspots" in the list.
  for (const auto& view : views)
    if (view.first == "er") er = &view;
  for (const auto& view : views) {
    if (view.first == "er") continue;
    order.push_back(&view);
    // architecture, hotspots, dependency, er is sent as architecture, hotspots, er, dependency.
    if (view.first == "hotspots" && er != nullptr) order.push_back(er);
  }
  const auto& endpoint = options.endpoint ? options.endpoint : UploadOptions{}.endpoint;
  size_t sent = 0;
  for (const auto* view : order) {
    reports_net::PostRequest request{url, upload_body(graph_version, view->second, name, view->first),
                                     std::string(kUserAgent), std::chrono::seconds(15)};
    auto reply = endpoint ? endpoint(request) : reports_net::post_json(request);
    // Any status outside 200 to 299 ends the upload without a message; views already accepted stay
    // sent.
    if (!reply || reply->status < 200 || reply->status > 299) return;
    ++sent;
  }
  // Reached only after every request succeeded. Only the host is printed, not the whole address.
  if (!quiet) base::print("uploaded {} view(s) to {}\n", sent, reports_net::host_of(base));
}

}  // namespace diagrams

// The static "userflow" view: front-end pages under page folders and the
// in-app links between them, read from the project's files.
#include <array>
#include <map>
#include <set>

#include "base/atomic_file.h"
#include "base/text.h"
#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

namespace fs = std::filesystem;

// Walks the project tree, derives a route from the path of each front-end page and collects the
// in-app links found in its text. Both end up in one ordered map from route to link targets, which
// is filled completely before anything is drawn. The drawing then picks a bounded set of nodes
// from routes and targets together, and keeps only links with both ends in that set. Files that
// cannot be read or do not qualify are passed over without stopping the walk.
constexpr std::uintmax_t kMaxPageBytes = 262144;
// A longer link is dropped, not shortened, since a cut path would name another page.
constexpr size_t kMaxLinkBytes = 79;
constexpr size_t kMaxNodes = 25;

// The text that opens a link and the quote that must close it.
struct LinkPattern {
  std::string_view text;
  char quote;
};

constexpr std::array<LinkPattern, 8> kLinkPatterns = {{{"href=\"", '"'},
                                                       {"href='", '\''},
                                                       {"to=\"", '"'},
                                                       {"to='", '\''},
                                                       {"navigate(\"", '"'},
                                                       {"navigate('", '\''},
                                                       {"push(\"", '"'},
                                                       {"push('", '\''}}};

// The comparison is case-sensitive, and a name whose only dot comes first, such as ".html", has no
// extension.
bool is_page_extension(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = file_name.substr(dot + 1);
  for (std::string_view allowed : {"tsx", "jsx", "vue", "html", "astro", "svelte"})
    if (extension == allowed) return true;
  return false;
}

// Markers are tried in the listed order, not by position in the path, so "/w/app/pages/a.vue" is
// cut after "/pages/" and gives "/a". "/w/pages/blog/index.tsx" becomes "blog/index", then "blog",
// then "/blog".
std::optional<std::string> route_of(const std::string& path) {
  std::string rest;
  bool found = false;
  for (std::string_view marker : {"/pages/", "/routes/", "/app/"}) {
    const size_t at = path.find(marker);
    if (at == std::string::npos) continue;
    rest = path.substr(at + marker.size());
    found = true;
    break;
  }
  if (!found) return std::nullopt;
  // page_flow checks the extension first, so the last dot lies in the file name and not in a
  // folder name.
  if (const size_t dot = rest.rfind('.'); dot != std::string::npos) rest.resize(dot);
  while (rest.ends_with("/index")) rest.resize(rest.size() - 6);
  while (rest.ends_with("/_index")) rest.resize(rest.size() - 7);
  if (rest.empty()) return "/";
  if (!rest.starts_with("/")) rest.insert(rest.begin(), '/');
  return rest;
}

std::set<std::string> links_of(std::string_view text) {
  std::set<std::string> links;
  for (const LinkPattern& pattern : kLinkPatterns) {
    size_t at = 0;
    while ((at = text.find(pattern.text, at)) != std::string_view::npos) {
      const size_t start = at + pattern.text.size();
      const size_t end = text.find(pattern.quote, start);
      // With no closing quote after this match there is none for later matches of the same pattern
      // either.
      if (end == std::string_view::npos) break;
      at = end;
      std::string_view link = base::trim_white_space(text.substr(start, end - start));
      // Only paths from the site's root are kept; "//" opens a link to another host.
      if (link.empty() || !link.starts_with("/") || link.starts_with("//")) continue;
      // The query and fragment go before the length check, so they do not count towards it.
      // "/docs/?tab=2" becomes "/docs/" and then "/docs".
      link = link.substr(0, link.find_first_of("?#"));
      if (link.size() > kMaxLinkBytes) continue;
      std::string cleaned(link);
      while (cleaned.size() > 1 && cleaned.ends_with("/")) cleaned.pop_back();
      if (cleaned.empty()) cleaned = "/";
      links.insert(std::move(cleaned));
    }
  }
  return links;
}

// safe_id gives nothing for "/" and other names without letters or digits.
// Such nodes get an identifier with a leading underscore, which safe_id
// never produces, so it cannot meet another page's: "_root" for "/", else
// the name's bytes in hexadecimal.
std::string node_id(const std::string& node) {
  std::string id = safe_id(node);
  if (!id.empty()) return mermaid_id(std::move(id));
  if (node == "/") return "_root";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex = "_p";
  // The bytes are read as unsigned so that the shift yields 0 to 15. "/-" gives "_p2f2d".
  for (unsigned char c : node) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

}  // namespace

std::string page_flow(const fs::path& root, const std::vector<std::string>& exclude_paths) {
  std::map<std::string, std::set<std::string>> pages;
  std::error_code error;
  // With the error code form, a root that cannot be opened skips the loop and leads to the "No
  // pages detected" diagram.
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    if (is_excluded(root, entry.path(), exclude_paths)) {
      // Keeps the walk out of an excluded folder. Linked folders need no such call, because the
      // walk does not follow them.
      if (entry.is_directory(error) && !entry.is_symlink(error)) walk.disable_recursion_pending();
      continue;
    }
    std::error_code status_error;
    // is_regular_file looks through a link, so links have to be refused separately.
    if (entry.is_symlink(status_error) || !entry.is_regular_file(status_error)) continue;
    std::string path = base::lossy_utf8(entry.path().string());
    for (char& c : path)
      if (c == '\\') c = '/';
    if (!is_page_extension(entry.path().filename().string())) continue;
    auto route = route_of(path);
    if (!route) continue;
    // The size is asked before reading so that a large file is not loaded; the check after reading
    // covers a file that grew in between.
    const std::uintmax_t size = entry.file_size(status_error);
    if (status_error || size >= kMaxPageBytes) continue;
    auto text = base::read_file(entry.path());
    if (!text || text->size() >= kMaxPageBytes || !base::is_valid_utf8(*text)) continue;
    // Files can share a route, as about.vue and about/index.vue do in one page folder, and their
    // links are then joined. A page without links still gets its entry and its box.
    pages[*route].merge(links_of(*text));
  }
  std::string out = "flowchart LR\n";
  if (pages.empty()) return out + "  empty[\"No pages detected\"]\n";
  std::set<std::string> all;
  for (const auto& [route, links] : pages) {
    all.insert(route);
    all.insert(links.begin(), links.end());
  }
  std::set<std::string> drawn;
  // The first 25 in byte order are drawn, so "/" comes first when present.
  for (const std::string& node : all) {
    if (drawn.size() == kMaxNodes) break;
    drawn.insert(node);
  }
  for (const std::string& node : drawn)
    out += "  " + node_id(node) + "[\"" + escape_label(node == "/" ? "home (/)" : node) + "\"]\n";
  // Mermaid makes a box for an unknown id in an arrow, so a link to a node outside drawn would get
  // round the limit.
  for (const auto& [route, links] : pages) {
    if (!drawn.contains(route)) continue;
    for (const std::string& link : links)
      if (link != route && drawn.contains(link)) out += "  " + node_id(route) + " --> " + node_id(link) + "\n";
  }
  return out;
}

}  // namespace diagrams

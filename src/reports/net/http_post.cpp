// POST over libcurl; see http_post.h.
#include "reports/net/http_post.h"

#include <mutex>

#include <curl/curl.h>

#include "base/text.h"

namespace reports_net {
namespace {

void init_curl_once() {
  // Global setup runs once even when several threads post first at the same time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  // libcurl may deliver the body in many pieces, and any return value other than the piece's size
  // makes it abort the transfer.
  return size * count;
}

// Keeps the last status line's reason phrase (a 100 Continue comes first).
size_t read_header(char* data, size_t size, size_t count, void* target) {
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // The trim removes the line ending. What follows the first space is kept, code included:
    // "HTTP/1.1 404 Not Found" gives "404 Not Found".
    line = base::trim(line);
    const size_t code = line.find(' ');
    *static_cast<std::string*>(target) = code == std::string_view::npos ? std::string() : std::string(line.substr(code + 1));
  }
  return size * count;
}

}  // namespace

// Only a transport failure is an error. A 404 or 500 comes back as a normal reply, so the caller
// has to look at `status`.
base::Result<HttpReply> post_json(const PostRequest& request) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return base::fail("failed to build http client");
  HttpReply reply;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // An empty value removes the header, so libcurl does not hold back a larger body waiting for a
  // 100 Continue.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is returned as the reply, and the body is not sent on to another place.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a threaded program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so `request.body` must stay unchanged until the
  // transfer ends. The explicit size lets the body contain zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.status_text);
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return base::fail("POST {}: {}", request.url, curl_easy_strerror(code));
  if (reply.status_text.empty()) reply.status_text = std::to_string(reply.status);
  return reply;
}

std::string host_of(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(scheme + 3);
  // The path is cut before the search for "@", so an "@" in a path or query is not taken for the
  // end of the user part. After the scheme, "user@host:8080/v1" ends as "host".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 host contains colons itself, so it ends at "]" and keeps its brackets;
  // without a closing one the result is empty.
  if (rest.starts_with("[")) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace reports_net

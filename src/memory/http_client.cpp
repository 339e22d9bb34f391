/*
 * Performs blocking HTTP requests through libcurl, in layers. The exchange function runs one
 * transfer with a fresh handle and also reports whether the failure was one of reaching the host;
 * perform drops that flag, send turns statuses from 400 up into errors, and
 * get_following_redirects repeats send for each hop. Redirects are not followed by libcurl itself,
 * so the hop limit, the total time and the https rule are enforced here. Calls share only the
 * one-time library setup.
 */
#include "memory/http_client.h"

#include "base/text.h"

#include <curl/curl.h>

#include <mutex>

namespace http_client {
namespace {

// Must run before the first handle is made; call_once makes threads that arrive together wait
// until the setup is finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the stack of exchange for one transfer; write_body fills it through the user pointer.
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool over_limit = false;
};

// Called by libcurl for each piece of the body. A body of exactly the limit passes: with a limit
// of 10 and 8 bytes held, 2 more fit, while 3 more stop the transfer.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t bytes = size * count;
  if (sink->body.size() + bytes > sink->limit) {
    sink->over_limit = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

}  // namespace

base::Result<HttpResponse> perform(const HttpRequest& request) { return exchange(request).response; }

Exchange exchange(const HttpRequest& request) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr)
    return {base::fail("error sending request for url ({}): cannot start a transfer", request.url), false};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // A header name with nothing after the colon tells libcurl to leave out the header it would
  // otherwise add.
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  BodySink sink{.limit = request.max_body_bytes};
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which does not work in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "cvn");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the body, so the request has to outlive the
    // transfer. The size is set separately, which lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  std::optional<std::string> redirect_url;
  // The target belongs to the handle, so it is copied before the cleanup below frees it.
  if (char* target = nullptr; curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
    redirect_url = target;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Checked before the result code, because stopping in write_body also makes the transfer fail,
  // with a less helpful write error.
  if (sink.over_limit)
    return {base::fail("error reading the body from url ({}): larger than {} bytes", request.url,
                       request.max_body_bytes),
            false};
  if (code != CURLE_OK) {
    std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) reason = "operation timed out (" + reason + ")";
    // True only when no connection came about; a timeout or a break during the transfer leaves it
    // false.
    const bool unreachable =
        code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
    return {base::fail("error sending request for url ({}): {}", request.url, reason), unreachable};
  }
  return {HttpResponse{status, std::move(sink.body), std::move(redirect_url)}, false};
}

base::Result<HttpResponse> send(const HttpRequest& request) {
  auto response = perform(request);
  if (!response) return response;
  if (response->status >= 400)
    return base::fail("HTTP status {} from {}: {}", response->status, request.url, base::reply_excerpt(response->body));
  return response;
}

// The timeout covers the whole chain, not each hop. The limit counts redirects, so a max_redirects
// of 2 allows 3 requests.
base::Result<HttpResponse> get_following_redirects(HttpRequest request, int max_redirects) {
  request.method = "GET";
  request.body.clear();
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::chrono::milliseconds> whole = request.timeout;
  for (int hop = 0;; ++hop) {
    if (whole) {
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // Stopping at equality keeps the remainder above zero; libcurl takes a timeout of 0 as no
      // limit. With 5000 ms in total and 1200 spent, the next hop gets 3800.
      if (spent >= *whole) return base::fail("error sending request for url ({}): timed out", request.url);
      request.timeout = *whole - spent;
    }
    auto response = send(request);
    if (!response || response->status < 300 || response->status >= 400) return response;
    if (!response->redirect_url)
      return base::fail("HTTP status {} from {}: a redirect without a target", response->status, request.url);
    if (hop == max_redirects)
      return base::fail("HTTP status {} from {}: more than {} redirects", response->status, request.url, max_redirects);
    const std::string& next = *response->redirect_url;
    // A chain may move from http to https but not back.
    if (request.url.starts_with("https://") && !next.starts_with("https://"))
      return base::fail("HTTP status {} from {}: refusing its redirect from https to {}", response->status,
                        request.url, next);
    request.url = next;
  }
}

HttpRequest json_post(std::string url, std::string body, std::optional<std::chrono::milliseconds> timeout) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  request.headers.emplace_back("Content-Type", "application/json");
  request.timeout = timeout;
  return request;
}

// A url made up only of slashes becomes empty.
std::string trim_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace http_client

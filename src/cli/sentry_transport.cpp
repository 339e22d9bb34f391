/*
 * Wraps a blocking libcurl POST in a callable that owns its copy of the client name, so it can
 * outlive the code that created it. Each send builds its own handle, header list and strings, and
 * reports every failure as a plain false.
 */
#include "cli/sentry_transport.h"

#include <curl/curl.h>

#include <mutex>

namespace crash_report {
namespace {

// Without a write callback libcurl prints the response body to stdout. Returning the full byte
// count matters, since any other value aborts the transfer as a write error.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool post_envelope(const std::string& client_name, const SentryDsn& dsn, const std::string& envelope,
                   std::chrono::milliseconds timeout) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;

  std::string auth = "X-Sentry-Auth: " + dsn.auth_header(client_name);
  std::string agent = client_name;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, auth.c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip

  std::string url = dsn.envelope_url();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // This limit covers the whole transfer, connecting included. Zero does not mean "at once":
  // libcurl takes it as no limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying the data, so the envelope must stay unchanged until
  // the transfer ends. The header list is not copied either and is freed only afterwards.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);

  long status = 0;
  bool sent = curl_easy_perform(curl) == CURLE_OK &&
              curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
              status < 300;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return sent;
}

}  // namespace

EnvelopeTransport curl_transport(std::string client_name) {
  return [client_name = std::move(client_name)](const SentryDsn& dsn, const std::string& envelope,
                                                std::chrono::milliseconds timeout) {
    return post_envelope(client_name, dsn, envelope, timeout);
  };
}

}  // namespace crash_report

// The libcurl entry points the program uses, opened on the first request.
//
// Linking libcurl brings some twenty-five shared libraries (TLS, HTTP/2, LDAP,
// Kerberos, SSH, IDN) whose loading dominated the start-up of every process,
// including the hook commands that agents run on every tool call and that
// never make a request. These definitions stand in for the library's own:
// the first call opens libcurl.so.4 and forwards to it. When the library
// cannot be opened, every call fails the way libcurl reports a failure
// (a null handle, CURLE_FAILED_INIT), so callers keep their error paths.
// The type-checking macros of curl.h would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlLibrary {
  void* handle = nullptr;
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;

  bool complete() const {
    return global_init && easy_init && easy_setopt && easy_getinfo && easy_perform && easy_cleanup && easy_strerror &&
           slist_append && slist_free_all;
  }
};

template <typename Function>
void bind(void* handle, Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
}

// Opened once per process; a library that lacks any entry point counts as absent.
const CurlLibrary* library() {
  static CurlLibrary loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    CurlLibrary candidate;
    candidate.handle = handle;
    bind(handle, candidate.global_init, "curl_global_init");
    bind(handle, candidate.easy_init, "curl_easy_init");
    bind(handle, candidate.easy_setopt, "curl_easy_setopt");
    bind(handle, candidate.easy_getinfo, "curl_easy_getinfo");
    bind(handle, candidate.easy_perform, "curl_easy_perform");
    bind(handle, candidate.easy_cleanup, "curl_easy_cleanup");
    bind(handle, candidate.easy_strerror, "curl_easy_strerror");
    bind(handle, candidate.slist_append, "curl_slist_append");
    bind(handle, candidate.slist_free_all, "curl_slist_free_all");
    if (candidate.complete()) loaded = candidate;
  });
  return loaded.complete() ? &loaded : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const CurlLibrary* curl = library();
  return curl ? curl->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const CurlLibrary* curl = library();
  return curl ? curl->easy_init() : nullptr;
}

// libcurl reads exactly one argument whose type follows from the option's
// number range: a long, an object or function pointer, or a curl_off_t.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const CurlLibrary* curl = library();
  if (curl == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl->easy_setopt(handle, option, va_arg(arguments, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = curl->easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {
    result = curl->easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}

// Every information request takes one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const CurlLibrary* curl = library();
  if (curl == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  void* answer = va_arg(arguments, void*);
  va_end(arguments);
  return curl->easy_getinfo(handle, info, answer);
}

CURLcode curl_easy_perform(CURL* handle) {
  const CurlLibrary* curl = library();
  return curl ? curl->easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
  const CurlLibrary* curl = library();
  if (curl) curl->easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
  const CurlLibrary* curl = library();
  return curl ? curl->easy_strerror(code) : "libcurl (libcurl.so.4) could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const CurlLibrary* curl = library();
  return curl ? curl->slist_append(list, text) : list;
}

void curl_slist_free_all(curl_slist* list) {
  const CurlLibrary* curl = library();
  if (curl) curl->slist_free_all(list);
}

}  // extern "C"

/*
 * Decides from the environment and the built-in value whether reports are sent, then ties one
 * client to the process in two places: the panic hook, and a shared pointer that breadcrumbs and
 * error messages look up. The guard undoes the second and closes the client when it is destroyed.
 * Callers copy the pointer under the mutex and use the client after releasing it, so it stays
 * alive for them and a slow send does not hold up others.
 */
#include "cli/crash_reporting.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/text.h"
#include "cli/args.h"
#include "cli/breadcrumb_scrubbing.h"
#include "cli/sentry_dsn.h"
#include "cli/sentry_transport.h"

#ifndef CVN_BUILTIN_SENTRY_DSN
#define CVN_BUILTIN_SENTRY_DSN ""
#endif

namespace main {
namespace {

// The running client, for breadcrumbs from anywhere in the program.
std::mutex& active_client_mutex() {
  static std::mutex m;
  return m;
}
// Never destroyed: an exit() in the middle of a command must not wait for
// the client in static destruction.
std::shared_ptr<crash_report::CrashReportClient>& active_client() {
  static auto* client = new std::shared_ptr<crash_report::CrashReportClient>();
  return *client;
}

class ClientGuard final : public CrashReportGuard {
 public:
  explicit ClientGuard(std::shared_ptr<crash_report::CrashReportClient> client) : client_(std::move(client)) {}
  ~ClientGuard() override {
    {
      std::lock_guard lock(active_client_mutex());
      // Withdrawn before the close, so new breadcrumbs and messages find no client while the queue
      // drains.
      active_client().reset();
    }
    // The panic capture keeps its own reference; once closed it drops
    // faults and only hands them on.
    client_->close();
  }

 private:
  std::shared_ptr<crash_report::CrashReportClient> client_;
};

// An environment variable as text, or nothing when unset or not UTF-8.
std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  // The view points into the environment's own storage, so it must be used or copied before the
  // variable is changed.
  return std::string_view(value);
}

}  // namespace

std::string_view built_in_sentry_dsn() { return CVN_BUILTIN_SENTRY_DSN; }

std::optional<std::string> chosen_sentry_dsn(std::optional<std::string_view> env_value, std::string_view built_in) {
  // A variable that is set but blank still replaces the built-in value, and so turns reporting off
  // instead of falling back.
  std::string_view value = env_value.value_or(built_in);
  if (base::trim(value).empty() || value == "0") return std::nullopt;
  return std::string(value);
}

crash_report::ClientOptions crash_report_options(crash_report::SentryDsn dsn, std::optional<std::string_view> cv_env) {
  crash_report::ClientOptions options;
  options.dsn = std::move(dsn);
  options.release = std::string(cli::kProgramName) + "@" + cli::kVersion;
  options.environment = std::string(cv_env.value_or("production"));
  options.sample_rate = 1.0;
  options.max_breadcrumbs = 100;
  options.shutdown_timeout = std::chrono::seconds(2);
  // The query is cut first, so the scrubbing works on the shortened address.
  options.before_breadcrumb = [](nlohmann::json breadcrumb) {
    return crash_report::scrub_breadcrumb(strip_url_query(std::move(breadcrumb)));
  };
  return options;
}

std::unique_ptr<CrashReportGuard> init_crash_reporting() {
  std::optional<std::string> text = chosen_sentry_dsn(env_text("CV_SENTRY_DSN"), built_in_sentry_dsn());
  if (!text) return nullptr;
  auto dsn = crash_report::parse_sentry_dsn(*text);
  if (!dsn) return nullptr;  // an unusable address sends nothing, and says nothing

  auto options = crash_report_options(std::move(*dsn), env_text("CV_ENV"));
  std::string client_name = options.release;
  // Turns name@version into name/version for the transport. The find needs no check because
  // crash_report_options puts an '@' into every release.
  client_name[client_name.find('@')] = '/';
  auto client = std::make_shared<crash_report::CrashReportClient>(std::move(options),
                                                                  crash_report::curl_transport(client_name));
  base::set_panic_hook(crash_report::make_panic_capture(client, base::take_panic_hook()));
  {
    std::lock_guard lock(active_client_mutex());
    active_client() = client;
  }
  return std::make_unique<ClientGuard>(std::move(client));
}

void add_crash_breadcrumb(nlohmann::json breadcrumb) {
  std::shared_ptr<crash_report::CrashReportClient> client;
  {
    std::lock_guard lock(active_client_mutex());
    client = active_client();
  }
  if (client) client->add_breadcrumb(std::move(breadcrumb));
}

void report_error_message(std::string_view message, const std::map<std::string, std::string>& tags,
                          const nlohmann::json& extra) {
  std::shared_ptr<crash_report::CrashReportClient> client;
  {
    std::lock_guard lock(active_client_mutex());
    client = active_client();
  }
  if (!client) return;
  // Waits only when the message was queued; one that was sampled out or came after the close
  // returns at once.
  if (client->capture_message(message, tags, extra)) client->flush(client->options().shutdown_timeout);
}

void panic_hook(const base::PanicInfo& info, const base::PanicHook& successor) {
  // The fault is recognised by its message text. _exit runs no exit handlers or static destructors
  // and flushes no stdio buffers, so nothing writes to the closed pipe again.
  if (info.message.find("Broken pipe") != std::string::npos ||
      info.message.find("os error 32") != std::string::npos) {
    ::_exit(0);
  }
  if (successor) successor(info);
}

// A breadcrumb without a text "url" inside a "data" object comes back unchanged.
nlohmann::json strip_url_query(nlohmann::json breadcrumb) {
  if (!breadcrumb.is_object()) return breadcrumb;
  auto data = breadcrumb.find("data");
  if (data == breadcrumb.end() || !data->is_object()) return breadcrumb;
  auto url = data->find("url");
  if (url == data->end() || !url->is_string()) return breadcrumb;
  const std::string& text = url->get_ref<const std::string&>();
  // Everything from the first '?' goes, a fragment after it included: "/a?x=1#top" becomes "/a".
  if (auto q = text.find('?'); q != std::string::npos) *url = text.substr(0, q);
  return breadcrumb;
}

}  // namespace main

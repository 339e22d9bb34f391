#include "cli/crash_reporting.h"

#include <unistd.h>

#include <string>

namespace main {

std::unique_ptr<CrashReportGuard> init_crash_reporting() { return nullptr; }

void panic_hook(const base::PanicInfo& info, const base::PanicHook& successor) {
  if (info.message.find("Broken pipe") != std::string::npos ||
      info.message.find("os error 32") != std::string::npos) {
    ::_exit(0);
  }
  if (successor) successor(info);
}

nlohmann::json strip_url_query(nlohmann::json breadcrumb) {
  if (!breadcrumb.is_object()) return breadcrumb;
  auto data = breadcrumb.find("data");
  if (data == breadcrumb.end() || !data->is_object()) return breadcrumb;
  auto url = data->find("url");
  if (url == data->end() || !url->is_string()) return breadcrumb;
  const std::string& text = url->get_ref<const std::string&>();
  if (auto q = text.find('?'); q != std::string::npos) *url = text.substr(0, q);
  return breadcrumb;
}

}  // namespace main

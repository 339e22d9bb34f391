// Modules the HTTP server loader must refuse: one of another interface
// version, one without the entry point.
#include "base/http_serving.h"

#ifdef ODD_MODULE_STALE_VERSION
extern "C" __attribute__((visibility("default"))) const base::http::ModuleTable* cvn_http_module_table() {
  static const base::http::ModuleTable table{base::http::kModuleVersion + 1, sizeof(base::http::Request),
                                             sizeof(base::http::Response), nullptr, nullptr};
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int some_other_entry_point() { return 0; }
#endif

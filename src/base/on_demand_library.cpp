/*
 * Opens the library under a once_flag, then looks up each requested name in the handle; a failed
 * open is not tried again.
 */
#include "base/on_demand_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace base {

void* OnDemandLibrary::symbol(const char* name) {
  std::call_once(once_, [this] {
    handle_ = ::dlopen(file_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      // The text is copied because later loader calls may overwrite it.
      const char* text = ::dlerror();
      std::snprintf(error_, sizeof error_, "%s", text != nullptr ? text : "unknown dynamic loader error");
    }
  });
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace base

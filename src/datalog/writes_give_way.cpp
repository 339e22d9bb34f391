// Writes that give way inside their statements; see writes_give_way.h.
#include "datalog/writes_give_way.h"

namespace datalog {

namespace {

thread_local WritesGiveWay* installed = nullptr;

}  // namespace

WritesGiveWay::WritesGiveWay(const std::function<bool()>* stop) : previous_(installed) {
  if (stop != nullptr && *stop) {
    stop_ = stop;
    installed = this;
  }
}

WritesGiveWay::~WritesGiveWay() {
  if (installed == this) installed = previous_;
}

bool WritesGiveWay::installed_here() { return installed != nullptr; }

bool WritesGiveWay::stop_now() {
  WritesGiveWay* scope = installed;
  if (scope == nullptr || !(*scope->stop_)()) return false;
  scope->stopped_ = true;
  return true;
}

}  // namespace datalog

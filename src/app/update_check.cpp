#include "app/update_check.h"

namespace update_check {

void register_startup_update_check() {}
void check_for_update() {}

}  // namespace update_check

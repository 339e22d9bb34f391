#include "app/update_check.h"

namespace update_check {

void check_for_update() {}
void spawn_update_check() {}

}  // namespace update_check

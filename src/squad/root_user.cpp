/*
 * Runs `id -u` as a child process with a five-second limit and trims the trailing newline before
 * the exact comparison with "0".
 */
#include "squad/root_user.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"

namespace squad {

bool running_as_root() {
  base::ProcessRequest request;
  request.argv = {"id", "-u"};
  request.timeout = std::chrono::seconds(5);
  auto ran = base::run_process(request);
  if (!ran || !ran->success()) return false;
  return base::trim_white_space(ran->stdout_text) == "0";
}

}  // namespace squad

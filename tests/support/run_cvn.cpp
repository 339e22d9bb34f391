#include "support/run_cvn.h"

#include <gtest/gtest.h>

namespace testing_support {

std::string cvn_binary() { return CVN_BINARY; }

base::ProcessOutput run_cvn(const CvnRun& run) {
  base::ProcessRequest request;
  request.argv.push_back(cvn_binary());
  request.argv.insert(request.argv.end(), run.args.begin(), run.args.end());
  request.cwd = run.cwd;
  request.set_env = run.env;
  request.unset_env = run.unset_env;
  request.stdin_data = run.stdin_data;
  request.timeout = std::chrono::seconds(60);
  auto output = base::run_process(request);
  if (!output) {
    ADD_FAILURE() << "cannot run cvn: " << output.error().one_line();
    return {};
  }
  return *output;
}

base::ProcessOutput run_cvn_args(std::vector<std::string> args) { return run_cvn(CvnRun{.args = std::move(args)}); }

}  // namespace testing_support

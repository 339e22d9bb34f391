// git in a test's own repository: a fixed author and committer, and none
// of the user's or the system's configuration, so a commit succeeds the
// same way on any machine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Runs `git ARGS` in `folder`; fails the calling test when it does not succeed.
void run_test_git(const std::filesystem::path& folder, std::vector<std::string> args);

}  // namespace testing_support

#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvn-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern);
  record_owner();
}

// A folder that comes back after its test removed it was written by a
// process the test left running; with CVN_TEST_TEMP_LOG set, each folder
// is logged with the test that made it, so such a folder names its test.
void TempDir::record_owner() const {
  const char* log = std::getenv("CVN_TEST_TEMP_LOG");
  if (!log || !*log) return;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(outside a test)";
  std::ofstream(log, std::ios::app) << path_.string() << '\t' << name << '\t' << ::getpid() << '\n';
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
  auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << content;
  return target;
}

}  // namespace testing_support

// A temporary folder for one test, removed when the test ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to path()/relative, creating folders.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;

 private:
  void record_owner() const;

  std::filesystem::path path_;
};

}  // namespace testing_support

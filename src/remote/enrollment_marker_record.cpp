// See enrollment_marker_record.h.
#include "remote/enrollment_marker_record.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "records/unreadable_file.h"

namespace remote {

namespace fs = std::filesystem;

base::Result<EnrollmentMarker> EnrollmentMarker::from_json_str(std::string_view text) {
  return records::from_text<EnrollmentMarker>(text);
}

std::string EnrollmentMarker::to_json_pretty() const { return records::to_pretty(*this); }

std::optional<fs::path> enrollment_marker_path() {
  fs::path home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir) {
    home = account->pw_dir;
  } else {
    return std::nullopt;
  }
  return home / ".cvn" / "remote" / "enrolled.json";
}

std::optional<EnrollmentMarker> load_enrollment_marker(const fs::path& file) {
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  auto marker = EnrollmentMarker::from_json_str(*text);
  if (!marker) return std::nullopt;
  return *marker;
}

base::Status write_enrollment_marker(const std::optional<fs::path>& file, const EnrollmentMarker& marker) {
  if (!file) return base::fail("could not resolve $HOME");
  // Folders under ~/.cvn are private to the user.
  const fs::path remote_folder = file->parent_path();
  for (const fs::path& folder : {remote_folder.parent_path(), remote_folder}) {
    std::error_code ec;
    if (fs::exists(folder, ec)) continue;
    if (!fs::create_directories(folder, ec) && ec) return base::fail("creating {}: {}", folder.string(), ec.message());
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::error_code ec;
  if (fs::is_regular_file(*file, ec) && !load_enrollment_marker(*file)) {
    if (auto kept = records::keep_unreadable_file_aside(*file); !kept) return std::unexpected(kept.error());
  }
  return base::write_file_atomically(*file, marker.to_json_pretty());
}

}  // namespace remote

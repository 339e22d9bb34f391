// See enrollment_marker_record.h.
#include "remote/enrollment_marker_record.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/home_folder.h"
#include "records/record_file.h"

namespace remote {

namespace fs = std::filesystem;

base::Result<EnrollmentMarker> EnrollmentMarker::from_json_str(std::string_view text) {
  return records::from_text<EnrollmentMarker>(text);
}

std::string EnrollmentMarker::to_json_pretty() const { return records::to_pretty(*this); }

std::optional<fs::path> enrollment_marker_path() {
  auto home = base::home_folder();
  if (!home) return std::nullopt;
  return *home / ".cvn" / "remote" / "enrolled.json";
}

std::optional<EnrollmentMarker> load_enrollment_marker(const fs::path& file) {
  auto marker = records::load_record_file<EnrollmentMarker>(file);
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
    if (!base::make_folders(folder, base::kPrivateFolderMode, ec)) return base::fail("creating {}: {}", folder.string(), ec.message());
  }
  return records::save_record_file<EnrollmentMarker>(*file, marker.to_json_pretty());
}

}  // namespace remote

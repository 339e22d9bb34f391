// `EnrollmentMarker`: the record of `~/.cvn/remote/enrolled.json`, which
// switches the remote console agent on. A missing marker, or one that does
// not read, means the machine is not enrolled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/codec.h"

namespace remote {

struct EnrollmentMarker {
  std::string enrolled_at;
  std::string device_fp;
  std::string api_url;
  bool read_only = false;

  static base::Result<EnrollmentMarker> from_json_str(std::string_view text);
  // Keys in declaration order, `read_only` always written, no final line feed.
  std::string to_json_pretty() const;

  friend bool operator==(const EnrollmentMarker&, const EnrollmentMarker&) = default;
};

// `<home>/.cvn/remote/enrolled.json`: home is $HOME when set and not empty,
// else the account's home folder; none when neither is known.
std::optional<std::filesystem::path> enrollment_marker_path();

// None when the file is missing or does not read; nothing is reported.
std::optional<EnrollmentMarker> load_enrollment_marker(const std::filesystem::path& file);
// Replaces the marker; `~/.cvn` and `~/.cvn/remote` are created 0700 when
// missing. Fails with "could not resolve $HOME" when `file` is none.
base::Status write_enrollment_marker(const std::optional<std::filesystem::path>& file,
                                     const EnrollmentMarker& marker);

}  // namespace remote

template <>
struct records::RecordSchema<remote::EnrollmentMarker> {
  static constexpr std::string_view name = "EnrollmentMarker";
  static auto fields() {
    using R = remote::EnrollmentMarker;
    return std::make_tuple(field("enrolled_at", &R::enrolled_at), field("device_fp", &R::device_fp),
                           field("api_url", &R::api_url), field("read_only", &R::read_only).defaulted());
  }
};

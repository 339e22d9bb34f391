// Content digests of source files.
//
// Two kinds, each with one job: the structure cache compares files by a
// 64-bit SipHash-1-3 (both keys zero, fed the byte count as a little-endian
// u64 and then the bytes), which is cheap and only ever compared with an
// earlier value of this program; the index state records BLAKE3 as 64
// lower-case hexadecimal digits, a digest other tools can recompute.
// All functions are pure or read one file; none keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace indexing {

// 0 is a possible digest in theory; callers read 0 as "no digest".
std::uint64_t bytes_digest(std::string_view bytes);
// 0 when the file cannot be read.
std::uint64_t file_digest(const std::filesystem::path& path);

std::string blake3_hex(std::string_view bytes);
// Nothing when the file cannot be read.
std::optional<std::string> blake3_file_hex(const std::filesystem::path& path);

}  // namespace indexing

// Whether a git bundle file holds its whole pack. `git bundle verify`
// checks the header and that the prerequisite commits are present, not the
// pack after it, so a bundle cut short in transfer passes it and fails only
// halfway through the fetch. The pack's own trailer (the hash of all bytes
// before it) tells a whole pack from a cut or damaged one. Reads the file;
// safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ops {

// None when the bundle's pack is whole; otherwise why not ("it cannot be
// read: ...", "it is no git bundle", "its pack is cut short or damaged").
std::optional<std::string> bundle_pack_problem(const std::filesystem::path& bundle);

}  // namespace ops

// See symbol_annotations.h.
#include "tools/navigation/symbol_annotations.h"

#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/state_files.h"
#include "base/text.h"

namespace handlers_core {
namespace {

namespace fs = std::filesystem;

// Finds, reads and looks up the notes kept on symbols in a JSON file. This test does not follow a
// symbolic link, so a dangling one counts as present and fails later, when it is read. A path
// whose status cannot be had counts as absent.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

fs::path annotations_path(const fs::path& root) {
  fs::path current = base::state_folder(root) / "annotations.json";
  if (present(current)) return current;
  fs::path legacy = root / ".dedi-divur" / "annotations.json";
  if (present(legacy)) return legacy;
  // With neither file there, the state folder's path is returned, and loading it gives no notes.
  return current;
}

std::expected<LoadedAnnotations, std::string> load_annotations(const fs::path& file) {
  LoadedAnnotations loaded;
  if (!present(file)) return loaded;
  auto text = base::read_file(file);
  if (!text) return std::unexpected(fmt::format("Failed to read annotations: {}", text.error().message()));
  if (!base::is_valid_utf8(*text))
    return std::unexpected(std::string("Failed to read annotations: stream did not contain valid UTF-8"));
  auto value = base::parse_json_or_discarded(*text);
  // Text that is not a JSON object is no error: the caller gets `unreadable` set and no notes.
  if (!value.is_object()) {
    loaded.unreadable = true;
    return loaded;
  }
  for (const auto& [name, note] : value.items()) {
    if (!note.is_string()) {
      // All or nothing: {"a": "x", "b": 3} drops the note on "a" too.
      loaded.notes.clear();
      loaded.unreadable = true;
      return loaded;
    }
    loaded.notes[name] = note.get<std::string>();
  }
  return loaded;
}

std::optional<std::string> annotation_of(const fs::path& root, std::string_view name) {
  auto loaded = load_annotations(annotations_path(root));
  // A failed read looks the same as having no note.
  if (!loaded) return std::nullopt;
  auto found = loaded->notes.find(std::string(name));
  if (found == loaded->notes.end()) return std::nullopt;
  return found->second;
}

}  // namespace handlers_core

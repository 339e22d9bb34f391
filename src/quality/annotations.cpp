// See annotations.h.
#include "quality/annotations.h"

#include <optional>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "records/unreadable_file.h"
#include "snapshot/writer_lock.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_annotations.h"

namespace handlers_quality {
namespace {

namespace fs = std::filesystem;

using Loaded = handlers_core::LoadedAnnotations;

std::expected<Loaded, std::string> load(const fs::path& file) { return handlers_core::load_annotations(file); }

std::optional<std::string> save(const fs::path& file, const Loaded& loaded) {
  if (loaded.unreadable) {
    auto kept = records::keep_unreadable_file_aside(file);
    if (!kept) return fmt::format("Failed to write: {}", kept.error().message());
  }
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, note] : loaded.notes) object[name] = note;
  std::string text;
  try {
    text = object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fmt::format("Failed to serialize: {}", error.what());
  }
  auto written = base::write_file_atomically(file, text, {.mode = base::kStateFileMode, .create_parents = false});
  if (!written) return fmt::format("Failed to write: {}", written.error().one_line());
  return std::nullopt;
}

}  // namespace

fs::path annotations_path(const fs::path& root) { return handlers_core::annotations_path(root); }

mcp::ToolResult code_annotate(const fs::path& root, const nlohmann::json& arguments) {
  // An empty name is no function's: a note saved under it would show for none.
  auto name = handlers_core::required_text(arguments, "name");
  if (name && name->empty()) name = std::unexpected(std::string("Missing 'name' argument"));
  if (!name) return std::unexpected(name.error());
  const std::optional<std::string> note = handlers_core::optional_text(arguments, "note");
  const bool remove = handlers_core::boolean_or(arguments, "delete", false);

  // The file lives in a folder of cvn's own (the current or the older
  // one), where a planted link is refused rather than followed.
  // The current one may be the cache folder of a tree that cannot be
  // written, outside the root.
  const fs::path chosen = annotations_path(root);
  const fs::path legacy_rel = fs::path(".dedi-divur") / "annotations.json";
  auto checked = chosen == root / legacy_rel ? base::path_without_links(root, legacy_rel, base::StateAccess::Write)
                                             : base::state_path(root, "annotations.json", base::StateAccess::Write);
  if (!checked) return std::unexpected(fmt::format("Failed to read annotations: {}", checked.error().one_line()));
  const fs::path file = *checked;

  if (!remove && !note) {
    auto loaded = load(file);
    if (!loaded) return std::unexpected(loaded.error());
    auto found = loaded->notes.find(*name);
    if (found != loaded->notes.end()) return fmt::format("## Annotation: `{}`\n\n{}", *name, found->second);
    std::string text = fmt::format("No annotation for `{}`.\n\n", *name);
    if (!loaded->notes.empty()) {
      text += "**Existing annotations:**\n";
      std::size_t listed = 0;
      for (const auto& [annotated, unused] : loaded->notes) {
        if (listed++ == 10) break;
        text += fmt::format("  \u2022 {}\n", annotated);
      }
    }
    return text;
  }

  // Two clients saving at once would each write the file they read.
  auto lock = snapshot::WriterLock::acquire(root);
  if (!lock) return std::unexpected(fmt::format("Failed to write: {}", lock.error().message()));
  auto loaded = load(file);
  if (!loaded) return std::unexpected(loaded.error());
  if (remove) {
    if (loaded->notes.erase(*name) == 0) return fmt::format("No annotation found for `{}`.", *name);
    if (auto failed = save(file, *loaded)) return std::unexpected(*failed);
    return fmt::format("Annotation for `{}` deleted.", *name);
  }
  loaded->notes[*name] = *note;
  if (auto failed = save(file, *loaded)) return std::unexpected(*failed);
  return fmt::format("Annotation saved for `{}`:\n> {}", *name, *note);
}

}  // namespace handlers_quality

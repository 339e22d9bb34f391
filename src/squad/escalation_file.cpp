// Loading and saving the escalation file; see escalation_file.h.
#include "squad/escalation_file.h"

#include "base/atomic_file.h"
#include "records/unreadable_file.h"

namespace squad {
namespace {

// A file that cannot be read and one that does not parse both come back as errors, which lets
// save_escalations tell a damaged file from an empty list.
base::Result<std::vector<Escalation>> read_escalations(const std::filesystem::path& path) {
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  return records::from_text<std::vector<Escalation>>(*text);
}

}  // namespace

std::filesystem::path escalations_path(const std::filesystem::path& root) {
  return root / ".conductor" / "escalations.json";
}

std::vector<Escalation> load_escalations(const std::filesystem::path& root) {
  auto escalations = read_escalations(escalations_path(root));
  if (!escalations) return {};
  return std::move(*escalations);
}

base::Status save_escalations(const std::filesystem::path& root, const std::vector<Escalation>& escalations) {
  auto folder = root / ".conductor";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return base::fail("cannot create {}: {}", folder.string(), ec.message());
  auto path = escalations_path(root);
  // load_escalations shows a damaged file as an empty list, so a load, change and save would
  // overwrite its contents unseen. It is therefore put aside first, and if that fails the save
  // stops before writing. A file that parses is simply replaced.
  if (std::filesystem::exists(path, ec) && !read_escalations(path)) {
    if (auto kept = records::keep_unreadable_file_aside(path); !kept) return std::unexpected(kept.error());
  }
  if (auto ok = base::write_file_atomically(path, records::to_pretty(escalations)); !ok)
    return base::fail("cannot write {}: {}", path.string(), ok.error().one_line());
  return {};
}

}  // namespace squad

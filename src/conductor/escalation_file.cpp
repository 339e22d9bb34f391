// Loading and saving the escalation file; see escalation_file.h.
#include "conductor/escalation_file.h"

#include "base/atomic_file.h"
#include "base/folders.h"
#include "records/record_file.h"

namespace squad {
std::filesystem::path escalations_path(const std::filesystem::path& root) {
  return root / ".conductor" / "escalations.json";
}

std::vector<Escalation> load_escalations(const std::filesystem::path& root) {
  auto escalations = records::load_record_file<std::vector<Escalation>>(escalations_path(root));
  if (!escalations) return {};
  return std::move(*escalations);
}

base::Status save_escalations(const std::filesystem::path& root, const std::vector<Escalation>& escalations) {
  auto folder = root / ".conductor";
  std::error_code ec;
  base::make_folders(folder, base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", folder.string(), ec.message());
  auto path = escalations_path(root);
  if (auto ok = records::save_record_file<std::vector<Escalation>>(path, records::to_pretty(escalations)); !ok)
    return base::fail("cannot write {}: {}", path.string(), ok.error().one_line());
  return {};
}

}  // namespace squad

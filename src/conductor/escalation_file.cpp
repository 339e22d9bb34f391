// Loading and saving the escalation file; see escalation_file.h.
#include "conductor/escalation_file.h"

#include "conductor/squad_files.h"
#include "records/record_file.h"

namespace squad {
namespace {

constexpr std::string_view kEscalationsFile = "escalations.json";

}  // namespace

std::filesystem::path escalations_path(const std::filesystem::path& root) {
  return root / kConductorFolderName / kEscalationsFile;
}

std::vector<Escalation> load_escalations(const std::filesystem::path& root) {
  auto escalations = records::load_owned_record_file<std::vector<Escalation>>(root, kConductorFolderName,
                                                                              kEscalationsFile);
  if (!escalations) return {};
  return std::move(*escalations);
}

base::Status save_escalations(const std::filesystem::path& root, const std::vector<Escalation>& escalations) {
  if (auto ok = records::save_owned_record_file<std::vector<Escalation>>(root, kConductorFolderName, kEscalationsFile,
                                                                         records::to_pretty(escalations));
      !ok)
    return base::fail("cannot write {}: {}", escalations_path(root).string(), ok.error().one_line());
  return {};
}

}  // namespace squad

// Loading, saving and listing plan files; see plan_files.h.
#include "plan/plan_files.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/output.h"
#include "records/file_name_id.h"
#include "records/unreadable_file.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

struct ListingTexts {
  std::string_view open_failed;  // followed by the cause
  std::string_view malformed;    // followed by "<path>: <cause>"
};

constexpr ListingTexts kActive{"failed to read plans dir: ", "warn: skipping malformed plan "};
constexpr ListingTexts kArchived{"failed to read archive dir: ", "warn: skipping malformed archived plan "};

base::Result<std::vector<Plan>> list_folder(const fs::path& folder, const ListingTexts& texts) {
  std::vector<Plan> plans;
  std::error_code ec;
  (void)fs::status(folder, ec);
  if (ec) return plans;  // no folder, no plans
  fs::directory_iterator it(folder, ec);
  if (ec) return base::fail("{}{}", texts.open_failed, ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return base::fail("dir entry error: {}", ec.message());
    const fs::path path = it->path();
    // ".json" alone is a hidden file without an extension, so it is skipped too.
    if (path.extension() != ".json") continue;
    auto text = base::read_file(path);
    if (!text) return base::fail("failed to read {}: {}", path.string(), text.error().message());
    auto plan = read_plan(*text);
    if (!plan) {
      base::eprint("{}{}: {}\n", texts.malformed, path.string(), plan.error().message());
      continue;
    }
    plans.push_back(std::move(*plan));
  }
  if (ec) return base::fail("dir entry error: {}", ec.message());
  std::stable_sort(plans.begin(), plans.end(),
                   [](const Plan& a, const Plan& b) { return a.created_at > b.created_at; });
  return plans;
}

}  // namespace

fs::path plans_dir(const fs::path& root) { return root / ".cvn" / "plans"; }

fs::path archived_plans_dir(const fs::path& root) { return plans_dir(root) / "archived"; }

base::Result<fs::path> plan_file(const fs::path& root, std::string_view id) {
  if (auto ok = records::validate_file_name_id(id, "plan id"); !ok) return std::unexpected(ok.error());
  return plans_dir(root) / (std::string(id) + ".json");
}

base::Result<std::optional<Plan>> load_plan(const fs::path& root, std::string_view id) {
  // An id that is not one plain file name names no plan; nothing outside the
  // plans folder is ever read for it.
  auto path = plan_file(root, id);
  if (!path) return std::optional<Plan>{};
  std::error_code ec;
  (void)fs::status(*path, ec);
  if (ec) return std::optional<Plan>{};
  auto text = base::read_file(*path);
  if (!text) return base::fail("failed to read plan {}: {}", id, text.error().message());
  auto plan = read_plan(*text);
  if (!plan) return base::fail("failed to parse plan {}: {}", id, plan.error().message());
  return std::optional<Plan>(std::move(*plan));
}

base::Status save_plan(const fs::path& root, const Plan& plan) {
  auto path = plan_file(root, plan.id);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(plans_dir(root), ec);
  if (ec) return base::fail("failed to create plans dir: {}", ec.message());
  // A plan file that no longer reads would be lost to this write: keep it.
  if (fs::is_regular_file(*path, ec)) {
    auto existing = base::read_file(*path);
    if (!existing || !read_plan(*existing)) {
      if (auto kept = records::keep_unreadable_file_aside(*path); !kept)
        return base::fail("failed to write plan {}: {}", plan.id, kept.error().one_line());
    }
  }
  if (auto ok = base::write_file_atomically(*path, plan_text(plan)); !ok)
    return base::fail("failed to write plan {}: {}", plan.id, ok.error().one_line());
  // The plan file now holds the id: its reservation is no longer needed.
  fs::remove(plans_dir(root) / (plan.id + ".reserved"), ec);
  return {};
}

base::Result<std::vector<Plan>> list_plans(const fs::path& root) { return list_folder(plans_dir(root), kActive); }

base::Result<std::vector<Plan>> list_archived_plans(const fs::path& root) {
  return list_folder(archived_plans_dir(root), kArchived);
}

}  // namespace plan

// Loading, saving and listing plan files; see plan_files.h.
#include "plan/plan_files.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/state_files.h"
#include "records/file_name_id.h"
#include "records/record_file.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

// Relative to the state folder; the `base` state-file calls take the root and such a relative path
// separately.
constexpr std::string_view kPlansFolder = "plans";

// The wording that differs between the active and the archived listing, so that `list_folder` can
// serve both.
struct ListingTexts {
  std::string_view open_failed;  // followed by the cause
  std::string_view malformed;    // followed by "<path>: <cause>"
};

constexpr ListingTexts kActive{"failed to read plans dir: ", "warn: skipping malformed plan "};
constexpr ListingTexts kArchived{"failed to read archive dir: ", "warn: skipping malformed archived plan "};

// Two kinds of trouble are kept apart: text that does not parse as a plan costs only that entry,
// while a folder or file that cannot be read fails the whole listing.
base::Result<std::vector<Plan>> list_folder(const fs::path& root, const fs::path& rel, const ListingTexts& texts,
                                            std::vector<std::string>* unreadable = nullptr) {
  std::vector<Plan> plans;
  // A link planted for the folder is refused, not listed.
  auto checked = base::state_path(root, rel, base::StateAccess::Read);
  if (!checked) return base::fail("{}{}", texts.open_failed, checked.error().one_line());
  const fs::path& folder = *checked;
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
    // Read by its path relative to the state folder, like the single loads, rather than by opening
    // the path from the iterator.
    auto text = base::read_state_file(root, rel / path.filename());
    if (!text) return base::fail("failed to read {}: {}", path.string(), text.error().message());
    auto plan = read_plan(*text);
    // The warning shows the full path, the entry in `unreadable` only the file name. The list is
    // appended to, never cleared, so a caller's earlier entries stay.
    if (!plan) {
      base::eprint("{}{}: {}\n", texts.malformed, path.string(), plan.error().message());
      if (unreadable) unreadable->push_back(fmt::format("{}: {}", path.filename().string(), plan.error().message()));
      continue;
    }
    plans.push_back(std::move(*plan));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen here. Without this check a listing cut short would pass as complete.
  if (ec) return base::fail("dir entry error: {}", ec.message());
  // Creation times 5, 9, 9 come out as 9, 9, 5, with the two equal plans in the order the folder
  // gave them.
  std::stable_sort(plans.begin(), plans.end(),
                   [](const Plan& a, const Plan& b) { return a.created_at > b.created_at; });
  return plans;
}

}  // namespace

// Only composes the path; nothing is checked or created, unlike in `checked_plans_dir`.
fs::path plans_dir(const fs::path& root) { return base::state_folder(root) / kPlansFolder; }

fs::path archived_plans_dir(const fs::path& root) { return plans_dir(root) / "archived"; }

// The check comes before the id is joined to the folder, so an id with path parts in it never
// forms a path.
base::Result<fs::path> plan_file(const fs::path& root, std::string_view id) {
  if (auto ok = records::validate_file_name_id(id, "plan id"); !ok) return std::unexpected(ok.error());
  return plans_dir(root) / (std::string(id) + ".json");
}

base::Result<fs::path> checked_plans_dir(const fs::path& root) {
  return base::make_state_folder(root, kPlansFolder);
}

namespace {

// `folder` is relative to the state folder. There are three outcomes: an empty optional for no
// such plan, the plan, or an error for a file that is there but cannot be read or parsed.
base::Result<std::optional<Plan>> load_from(const fs::path& root, const fs::path& folder, std::string_view id) {
  // An id that is not one plain file name names no plan; nothing outside the
  // plans folder is ever read for it.
  if (!records::validate_file_name_id(id, "plan id")) return std::optional<Plan>{};
  const fs::path rel = folder / (std::string(id) + ".json");
  std::error_code ec;
  (void)fs::status(base::state_folder(root) / rel, ec);
  // A missing file is an ordinary answer, so it is settled before the read, whose failures are
  // reported as errors.
  if (ec) return std::optional<Plan>{};
  auto text = base::read_state_file(root, rel);
  if (!text) return base::fail("failed to read plan {}: {}", id, text.error().message());
  auto plan = read_plan(*text);
  if (!plan) return base::fail("failed to parse plan {}: {}", id, plan.error().message());
  return std::optional<Plan>(std::move(*plan));
}

}  // namespace

base::Result<std::optional<Plan>> load_plan(const fs::path& root, std::string_view id) {
  return load_from(root, kPlansFolder, id);
}

base::Result<std::optional<Plan>> load_archived_plan(const fs::path& root, std::string_view id) {
  return load_from(root, fs::path(kPlansFolder) / "archived", id);
}

// The callback tells the replacing call whether the old text still reads as a plan. It parses the
// whole record, so valid JSON with the wrong fields also counts as unreadable.
base::Status save_archived_plan(const fs::path& root, const Plan& plan) {
  if (auto ok = records::validate_file_name_id(plan.id, "plan id"); !ok) return std::unexpected(ok.error());
  const fs::path rel = fs::path(kPlansFolder) / "archived" / (plan.id + ".json");
  if (auto ok = records::replace_state_record_file(root, rel, plan_text(plan),
                                                   [](std::string_view old) { return read_plan(old).has_value(); });
      !ok)
    return base::fail("failed to write archived plan {}: {}", plan.id, ok.error().one_line());
  return {};
}

// Writes the record exactly as given: `updated_at` is not stamped here, so a caller that changes a
// plan sets it first.
base::Status save_plan(const fs::path& root, const Plan& plan) {
  auto path = plan_file(root, plan.id);
  if (!path) return std::unexpected(path.error());
  // Takes the result of removing the reservation and is not looked at: the plan is written by
  // then, and a reservation left behind does not turn the save into a failure.
  std::error_code ec;
  if (auto folder = checked_plans_dir(root); !folder)
    return base::fail("failed to create plans dir: {}", folder.error().one_line());
  // A plan file that no longer reads would be lost to this write: keep it.
  if (auto ok = records::replace_state_record_file(root, fs::path(kPlansFolder) / path->filename(), plan_text(plan),
                                                   [](std::string_view old) { return read_plan(old).has_value(); });
      !ok)
    return base::fail("failed to write plan {}: {}", plan.id, ok.error().one_line());
  // The plan file now holds the id: its reservation is no longer needed.
  fs::remove(plans_dir(root) / (plan.id + ".reserved"), ec);
  return {};
}

base::Result<std::vector<Plan>> list_plans(const fs::path& root) { return list_folder(root, kPlansFolder, kActive); }

// Malformed files are still warned about on standard error as well as being added to `unreadable`.
base::Result<std::vector<Plan>> list_plans(const fs::path& root, std::vector<std::string>& unreadable) {
  return list_folder(root, kPlansFolder, kActive, &unreadable);
}

base::Result<std::vector<Plan>> list_archived_plans(const fs::path& root) {
  return list_folder(root, fs::path(kPlansFolder) / "archived", kArchived);
}

}  // namespace plan

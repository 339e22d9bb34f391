// The plan files of a project: `<root>/.cvn/plans/<id>.json` for active
// plans and `<root>/.cvn/plans/archived/<id>.json` for archived ones.
//
// A plan id becomes a file name, so every operation that turns an id into a
// path checks it first (one plain path component). Saving replaces the file
// through a temporary sibling and a rename, and a file that no longer reads
// as a plan is copied aside before it is replaced. These calls take no
// lock themselves: a load-modify-save runs under `lock_plans` (plan_store.h)
// so that two writers never lose each other's change.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "plan/plan_record.h"

namespace plan {

std::filesystem::path plans_dir(const std::filesystem::path& root);
std::filesystem::path archived_plans_dir(const std::filesystem::path& root);
// The plans folder made when missing, after checking that neither it nor
// `.cvn` is a link (a repository may plant one); its path.
base::Result<std::filesystem::path> checked_plans_dir(const std::filesystem::path& root);
// Fails when `id` is not a plain file-name id.
base::Result<std::filesystem::path> plan_file(const std::filesystem::path& root, std::string_view id);

// The active plan `id`; nothing when its file does not exist or `id` is not
// a plain file-name id. Errors:
// "failed to read plan <id>: <cause>", "failed to parse plan <id>: <cause>".
base::Result<std::optional<Plan>> load_plan(const std::filesystem::path& root, std::string_view id);

// The archived plan `id`, read and written as the active ones are (the
// agent of a sub-plan dispatched before its plan was archived settles it
// there).
base::Result<std::optional<Plan>> load_archived_plan(const std::filesystem::path& root, std::string_view id);
base::Status save_archived_plan(const std::filesystem::path& root, const Plan& plan);

// Writes the plan to its active file, creating the folders. Errors:
// "failed to create plans dir: <cause>", "failed to write plan <id>: <cause>".
base::Status save_plan(const std::filesystem::path& root, const Plan& plan);

// Every active plan (the `*.json` files directly in the plans folder),
// newest `created_at` first, equal times in listing order. A missing folder
// gives no plans; a file that does not read as a plan is skipped with
// "warn: skipping malformed plan <path>: <cause>" on standard error.
base::Result<std::vector<Plan>> list_plans(const std::filesystem::path& root);
// The same, naming each skipped file in `unreadable` ("<file name>: <cause>")
// for a listing that must not read as if the plan were not there.
base::Result<std::vector<Plan>> list_plans(const std::filesystem::path& root, std::vector<std::string>& unreadable);
// The same over the archived folder ("warn: skipping malformed archived
// plan ..." and "failed to read archive dir: ...").
base::Result<std::vector<Plan>> list_archived_plans(const std::filesystem::path& root);

}  // namespace plan

/*
 * Turns the project's plan files into sorted records, strict about the members a plan must have
 * and lenient about a sub-plan's dispatch details. The listing hands each candidate file to a
 * reader that parses it, checks it member by member and returns the first error it meets. That
 * error costs only the one file, since the loop prints a warning and goes on. No state is kept
 * between calls.
 */
#include "workspace/plan_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/output.h"
#include "records/codec.h"

namespace workspace {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

base::Result<std::string> text_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return base::fail("missing field `{}`", key);
  if (!it->is_string()) return base::fail("invalid type for `{}`, expected a string", key);
  return it->get<std::string>();
}

// A member of the wrong type counts as absent here, so it never rejects the plan, unlike in
// `text_member`.
std::optional<std::string> optional_text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

base::Result<PlanFileSubPlan> read_sub_plan(const json& value) {
  if (!value.is_object()) return base::fail("invalid type for a sub-plan, expected an object");
  PlanFileSubPlan sub;
  auto name = text_member(value, "name");
  if (!name) return std::unexpected(name.error());
  auto status = text_member(value, "status");
  if (!status) return std::unexpected(status.error());
  sub.name = *name;
  sub.status = *status;
  // A negative, fractional or too large pid leaves the field empty instead of being cut to 32
  // bits: 4294967296 would otherwise become 0.
  if (auto pid = value.find("dispatch_pid"); pid != value.end() && pid->is_number_unsigned() &&
                                             pid->get<std::uint64_t>() <= UINT32_MAX)
    sub.dispatch_pid = pid->get<std::uint32_t>();
  sub.dispatch_log = optional_text(value, "dispatch_log");
  sub.worktree_path = optional_text(value, "worktree_path");
  return sub;
}

base::Result<PlanFile> read_plan(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  auto value = records::parse_dynamic(*text);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return base::fail("invalid type for a plan, expected an object");
  PlanFile plan;
  // The list's type is deduced from the first entry, so that one must spell out `std::pair`. The
  // order decides which bad member is reported.
  for (auto [key, out] : {std::pair{"id", &plan.id}, {"title", &plan.title}, {"status", &plan.status}}) {
    auto member = text_member(*value, key);
    if (!member) return std::unexpected(member.error());
    *out = *member;
  }
  auto created = value->find("created_at");
  if (created == value->end() || !created->is_number_unsigned())
    return base::fail("missing or invalid field `created_at`");
  plan.created_at = created->get<std::uint64_t>();
  auto subs = value->find("sub_plans");
  // An empty array is accepted; a missing one is not.
  if (subs == value->end() || !subs->is_array()) return base::fail("missing or invalid field `sub_plans`");
  for (const auto& item : *subs) {
    auto sub = read_sub_plan(item);
    // One bad sub-plan rejects the whole plan, so no plan is listed with some of its sub-plans
    // missing.
    if (!sub) return std::unexpected(sub.error());
    plan.sub_plans.push_back(std::move(*sub));
  }
  return plan;
}

}  // namespace

base::Result<std::vector<PlanFile>> list_plan_files(const fs::path& root) {
  const fs::path folder = root / ".cvn" / "plans";
  std::error_code ec;
  if (!fs::exists(folder, ec)) return std::vector<PlanFile>{};
  fs::directory_iterator it(folder, ec);
  if (ec) return base::fail("failed to read plans dir: {}", ec.message());
  std::vector<PlanFile> plans;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return base::fail("failed to read plans dir: {}", ec.message());
    const fs::path& path = it->path();
    // The match is case-sensitive, and a folder named `x.json` is passed over without a warning.
    if (path.extension() != ".json" || !it->is_regular_file(ec)) continue;
    auto plan = read_plan(path);
    if (!plan) {
      base::eprint("warn: skipping malformed plan {}: {}\n", path.string(), plan.error().one_line());
      continue;
    }
    plans.push_back(std::move(*plan));
  }
  // Folder order is arbitrary; plans made in the same millisecond are
  // ordered by id so that every write lists them alike.
  std::sort(plans.begin(), plans.end(), [](const PlanFile& a, const PlanFile& b) {
    // For example, (100, "c"), (200, "a"), (100, "b") becomes (200, "a"), (100, "b"), (100, "c").
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id < b.id;
  });
  return plans;
}

}  // namespace workspace

// The plan-file store; see plan_store.h.
#include "plan/plan_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "plan/claims.h"
#include "plan/plan_files.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

// Hands out plan ids, edits stored plans under a lock and checks what a plan may contain. The
// functions that take `root` work on files: `new_plan` and the two modify functions go through
// `lock_plans` first, and the lock lives as long as the local that holds it. The claim functions,
// the name and count checks and the ordering work on data the caller already has, so keeping the
// lock and saving is the caller's task. Problems come back as error results with a message meant
// to be read.
std::string id_text(std::uint32_t value) { return fmt::format("{:08x}", value); }

// An id counts as taken if any of three files exists: the active plan, the archived plan or the
// reservation. The archive is included so that a later archiving of the new plan cannot meet an
// older file of the same name.
bool id_in_use(const fs::path& root, const std::string& id) {
  std::error_code ec;
  return fs::exists(plans_dir(root) / (id + ".json"), ec) ||
         fs::exists(archived_plans_dir(root) / (id + ".json"), ec) ||
         fs::exists(plans_dir(root) / (id + ".reserved"), ec);
}

}  // namespace

base::Result<workspace::FileLock> lock_plans(const fs::path& root) {
  // The folder comes first because the lock file lives inside it.
  if (auto folder = checked_plans_dir(root); !folder)
    return base::fail("failed to create plans dir: {}", folder.error().one_line());
  return workspace::FileLock::acquire_state(root, "plans/.lock");
}

base::Result<Plan> new_plan(const fs::path& root, std::string title, std::string description) {
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  const std::uint64_t now = now_millis();
  // Keeps the low 32 bits of the clock, so 0x19a12345678 ms becomes "12345678" when read as hex.
  // If that id is taken the loop tries "12345679", and after "ffffffff" the unsigned value wraps
  // to "00000000".
  auto value = static_cast<std::uint32_t>(now & 0xffffffffu);
  std::string id = id_text(value);
  // 2^32 ids: a free one is always near, but never loop for ever.
  for (std::uint64_t tries = 0; id_in_use(root, id); ++tries) {
    // `tries` has 64 bits so that it can pass 0xffffffff; a 32-bit counter would wrap and this
    // limit would never be reached.
    if (tries > 0xffffffffull) return base::fail("no free plan id");
    id = id_text(++value);
  }
  const fs::path reservation = plans_dir(root) / (id + ".reserved");
  // O_EXCL makes the creation itself the test: it fails if the name has appeared since `id_in_use`
  // looked, or is a symbolic link. The file stays empty, since its existence is the whole message.
  int fd = ::open(reservation.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("failed to reserve plan id {}: {}", id, std::error_code(errno, std::generic_category()).message());
  ::close(fd);
  Plan plan;
  plan.id = std::move(id);
  plan.title = std::move(title);
  plan.description = std::move(description);
  plan.created_at = now;
  plan.updated_at = now;
  return plan;
}

void release_plan_id(const fs::path& root, std::string_view id) {
  // The id is joined into file names below, so nothing is removed unless `plan_file` accepts it.
  if (!plan_file(root, id)) return;
  std::error_code ec;
  // Removing a missing file is no error, so this works whether or not the first save took place.
  // Other failures are left in `ec` and not reported.
  fs::remove(plans_dir(root) / (std::string(id) + ".reserved"), ec);
  fs::remove(plans_dir(root) / (std::string(id) + ".json"), ec);
}

namespace {

// One read-modify-write of a plan file under the store lock, the file read
// and written by the pair given (the active plans' or the archive's).
base::Result<std::optional<Plan>> modify_with(
    const fs::path& root, std::string_view id, const std::function<base::Status(Plan&)>& change,
    base::Result<std::optional<Plan>> (*load)(const fs::path&, std::string_view),
    base::Status (*save)(const fs::path&, const Plan&)) {
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load(root, id);
  // A load error and an absent plan both return here unchanged, before `change` is called.
  if (!loaded || !loaded->has_value()) return loaded;
  // A reference into `loaded`, so `change` edits the very object that is saved and then returned;
  // the caller sees the plan as `change` left it.
  Plan& plan = **loaded;
  if (auto ok = change(plan); !ok) return std::unexpected(ok.error());
  if (auto ok = save(root, plan); !ok) return std::unexpected(ok.error());
  return loaded;
}

}  // namespace

base::Result<std::optional<Plan>> modify_plan(const fs::path& root, std::string_view id,
                                              const std::function<base::Status(Plan&)>& change) {
  return modify_with(root, id, change, load_plan, save_plan);
}

base::Result<std::optional<Plan>> modify_archived_plan(const fs::path& root, std::string_view id,
                                                       const std::function<base::Status(Plan&)>& change) {
  return modify_with(root, id, change, load_archived_plan, save_archived_plan);
}

base::Status check_sub_plan_count(std::size_t count) {
  // The limit itself is allowed: 64 passes, 65 is refused.
  if (count <= kMaxSubPlans) return {};
  return base::fail(
      "too many sub-plans: {} asked for, at most {} per plan (each one is a git branch and a worktree); split the "
      "work into several plans",
      count, kMaxSubPlans);
}

base::Status validate_sub_plan_name(std::string_view name) {
  if (name.empty()) return base::fail("name must not be empty");
  for (size_t i = 0; i < name.size();) {
    char c = name[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      // The index moves on by single bytes because accepted characters are ASCII, so `i` is at the
      // start of the first refused character. For "feat/x" that is i = 4 and "/" is reported. The
      // minimum of 1 keeps at least one byte in the message when the sequence length comes back as
      // 0.
      std::string_view character = name.substr(i, std::max<size_t>(1, base::utf8_sequence_length(name, i)));
      return base::fail("invalid character '{}' in name '{}'; only [A-Za-z0-9_-] allowed", character, name);
    }
    ++i;
  }
  return {};
}

// Builds two lookups, what other sub-plans hold and what this one holds, then adds the files one
// at a time. An unknown sub-plan is an error once a file is reached; with no files the call
// succeeds.
base::Status claim_files(Plan& plan, std::string_view sub_plan, const std::vector<std::string>& files) {
  // Compared in one spelling: "./a.py" is the file another holds as "a.py".
  // Each claim is looked up, not compared with every other one: a call of
  // 30,000 files took 15 s that way.
  std::unordered_map<std::string, std::string_view> others;  // the first other sub-plan holding each
  for (const auto& sub : plan.sub_plans) {
    if (sub.name == sub_plan) continue;
    // `emplace` keeps the first entry for a key, so the message names the earliest holder in plan
    // order. The views point at names inside `plan`, which stay valid because no sub-plan is added
    // or renamed here.
    for (const auto& claimed : sub.claimed_files) others.emplace(claim_key(claimed), sub.name);
  }
  SubPlan* target = plan.find_sub_plan(sub_plan);
  std::unordered_set<std::string> held;
  if (target != nullptr)
    for (const auto& claimed : target->claimed_files) held.insert(claim_key(claimed));
  for (const std::string& file : files) {
    std::string key = claim_key(file);
    // Checked before the missing target, so a conflict is the error reported when both apply.
    if (auto other = others.find(key); other != others.end())
      return base::fail("file '{}' already claimed by '{}'", file, other->second);
    if (target == nullptr) return base::fail("sub-plan '{}' not found", sub_plan);
    // The insert fails both for a file held before the call and for one repeated within `files`:
    // {"./a.py", "a.py"} adds one claim. Skipped files leave `updated_at` alone.
    if (!held.insert(key).second) continue;
    // The compared spelling is what gets stored, or the text as given when its key is empty.
    target->claimed_files.push_back(key.empty() ? file : std::move(key));
    target->updated_at = now_millis();
  }
  return {};
}

base::Status claim_file(Plan& plan, std::string_view sub_plan, const std::string& file) {
  return claim_files(plan, sub_plan, {file});
}

// Counts for each name how many dependencies are still unplaced and places a name when its count
// reaches 0. With a, b (needs a) and c in plan order, the counts are 0, 1, 0; the queue starts as
// a, c, placing a adds b, and the result is a, c, b.
base::Result<std::vector<std::string>> topo_order_sub_plans(const std::vector<SubPlan>& sub_plans) {
  std::map<std::string, size_t> in_degree;
  std::map<std::string, std::vector<std::string>> dependants;
  for (const auto& sub : sub_plans) {
    // A name is a branch and a worktree folder: two sub-plans of one name
    // would share both (and read as a cycle below).
    if (in_degree.contains(sub.name))
      return base::fail("sub-plan name '{}' is given twice; each sub-plan needs a name of its own", sub.name);
    in_degree[sub.name] = 0;
    dependants[sub.name];
  }
  // A second pass, because a sub-plan may depend on one listed after it and all names must be
  // known first.
  for (const auto& sub : sub_plans) {
    for (const auto& dep : sub.depends_on) {
      if (!in_degree.contains(dep)) return base::fail("'{}' depends on unknown sub-plan '{}'", sub.name, dep);
      // A dependency listed twice is stored twice and counted twice, so the two decrements later
      // still bring the count to 0.
      dependants[dep].push_back(sub.name);
      ++in_degree[sub.name];
    }
  }
  std::deque<std::string> queue;
  // Plan order among the ready names keeps independent sub-plans as written.
  for (const auto& sub : sub_plans)
    if (in_degree[sub.name] == 0 &&
        std::find(queue.begin(), queue.end(), sub.name) == queue.end())
      queue.push_back(sub.name);
  std::vector<std::string> order;
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    for (const auto& dependant : dependants[name])
      if (--in_degree[dependant] == 0) queue.push_back(dependant);
    order.push_back(std::move(name));
  }
  if (order.size() < sub_plans.size()) {
    // Holds every name whose count never reached 0, in name order. That includes sub-plans that
    // merely depend on a cycle, not just its members.
    std::vector<std::string> stuck;
    for (const auto& [name, degree] : in_degree)
      if (degree > 0) stuck.push_back(base::debug_quoted(name));
    return base::fail("cycle detected: [{}]", fmt::join(stuck, ", "));
  }
  return order;
}

// The pointers refer into the caller's vector: they dangle once it is destroyed or reallocated, so
// don't pass a temporary.
std::vector<const SubPlan*> find_sub_plans(const std::vector<SubPlan>& sub_plans,
                                           const std::optional<std::string>& name) {
  std::vector<const SubPlan*> out;
  for (const auto& sub : sub_plans)
    if (!name || sub.name == *name) out.push_back(&sub);
  return out;
}

std::vector<std::string> completed_matching(const Plan& plan, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    const SubPlan* sub = plan.find_sub_plan(name);
    // Any status but Merged passes, not just Completed. Unknown names are dropped and repeated
    // ones are kept.
    if (sub != nullptr && sub->status != SubPlanStatus::Merged) out.push_back(name);
  }
  return out;
}

std::vector<std::string> plan_names(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  // The order of the tests matters: `[]` on a const object is undefined for a missing key, and
  // `get` throws for a value that is not a string.
  for (const auto& element : array)
    if (element.is_object() && element.contains("name") && element["name"].is_string())
      out.push_back(element["name"].get<std::string>());
  return out;
}

std::vector<std::string> json_string_array(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  // Elements of other types are skipped without an error, so the result can be shorter than the
  // array.
  for (const auto& element : array)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

}  // namespace plan

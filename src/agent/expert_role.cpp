// Names of the expert roles and their stored form; see expert_role.h.
#include "agent/expert_role.h"

#include <array>
#include <vector>

#include <fmt/format.h>

namespace agent {
namespace {

// The four spellings can all differ, as for DevOps. Only `stored` is matched on reading, so
// changing one makes sessions saved under the old name unreadable.
struct RoleNames {
  ExpertRole::Kind kind;
  std::string_view stored, debug, short_label, display;
};

// Rows must follow the declaration order of `Kind`, because `names_of` uses the kind as an index:
// DevOps is ordinal 6 and so the seventh row. A row out of place gives roles each other's names.
constexpr std::array<RoleNames, 13> kRoles{{
    {ExpertRole::Kind::Architect, "architect", "Architect", "architect", "Software Architect"},
    {ExpertRole::Kind::Security, "security", "Security", "security", "Security Expert"},
    {ExpertRole::Kind::Database, "database", "Database", "database", "Database Expert"},
    {ExpertRole::Kind::Api, "api", "Api", "api", "API Designer"},
    {ExpertRole::Kind::Performance, "performance", "Performance", "performance", "Performance Engineer"},
    {ExpertRole::Kind::Testing, "testing", "Testing", "testing", "Testing Specialist"},
    {ExpertRole::Kind::DevOps, "dev_ops", "DevOps", "devops", "DevOps Engineer"},
    {ExpertRole::Kind::UiUx, "ui_ux", "UiUx", "uiux", "UI/UX Designer"},
    {ExpertRole::Kind::CodeReview, "code_review", "CodeReview", "code_review", "Code Reviewer"},
    {ExpertRole::Kind::Documentation, "documentation", "Documentation", "documentation", "Documentation Expert"},
    {ExpertRole::Kind::Domain, "domain", "Domain", "domain", "Domain Expert"},
    {ExpertRole::Kind::Critic, "critic", "Critic", "critic", "Critic"},
    {ExpertRole::Kind::Synthesizer, "synthesizer", "Synthesizer", "synthesizer", "Synthesizer"},
}};

const RoleNames& names_of(ExpertRole::Kind kind) { return kRoles[static_cast<size_t>(kind)]; }

// Exact and case-sensitive: "dev_ops" is found, "DevOps" and "devops" are not. The result points
// into the constant table, or is null for an unknown name.
const RoleNames* find_stored(std::string_view name) {
  for (const auto& role : kRoles)
    if (role.stored == name) return &role;
  return nullptr;
}

// Lists the stored names in table order, so the message follows any change to the table.
std::string unknown_variant(std::string_view name) {
  std::vector<std::string> names;
  for (const auto& role : kRoles) names.push_back(fmt::format("`{}`", role.stored));
  return fmt::format("unknown variant `{}`, expected one of {}", name, fmt::join(names, ", "));
}

}  // namespace

std::string_view stored_name(ExpertRole::Kind kind) { return names_of(kind).stored; }

// The number keeps two domain experts apart, which `short_name` and `display_name` do not: those
// give the same label for every domain expert.
std::string debug_text(const ExpertRole& role) {
  if (role.kind == ExpertRole::Kind::Domain) return fmt::format("Domain({})", role.domain);
  return std::string(names_of(role.kind).debug);
}

std::string_view short_name(const ExpertRole& role) { return names_of(role.kind).short_label; }
std::string_view display_name(const ExpertRole& role) { return names_of(role.kind).display; }

}  // namespace agent

namespace records {

// Accepts a bare string for a role without data and an object keyed by the role's name. Besides
// `{"domain":3}`, the object form also takes `{"security":null}`, though `write` produces a plain
// string for that role.
base::Status Codec<agent::ExpertRole>::read(JsonReader& r, agent::ExpertRole& out) {
  using Kind = agent::ExpertRole::Kind;
  switch (r.peek()) {
    case TokenKind::End: return std::unexpected(r.error("EOF while parsing a value"));
    case TokenKind::String: {
      auto name = r.read_string();
      if (!name) return std::unexpected(name.error());
      const auto* role = agent::find_stored(*name);
      if (!role) return std::unexpected(r.error(agent::unknown_variant(*name)));
      // A bare "domain" is a known name but lacks its number, so it is refused here instead of
      // becoming expert 0.
      if (role->kind == Kind::Domain)
        return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
      out = agent::ExpertRole::of(role->kind);
      return {};
    }
    case TokenKind::Object: {
      if (auto ok = r.begin_object(); !ok) return ok;
      auto name = r.next_key();
      if (!name) return std::unexpected(name.error());
      // No key at all means an empty object, which names no role.
      if (!*name) return std::unexpected(r.error("expected value"));
      const auto* role = agent::find_stored(**name);
      if (!role) return std::unexpected(r.error(agent::unknown_variant(**name)));
      if (role->kind == Kind::Domain) {
        std::uint32_t number = 0;
        if (auto ok = Codec<std::uint32_t>::read(r, number); !ok) return ok;
        out = agent::ExpertRole::domain_expert(number);
      } else {
        // Roles without data have nothing to carry, so null is the one value allowed after their
        // key.
        if (r.peek() != TokenKind::Null) return detail::invalid_type(r, "unit");
        if (auto ok = r.read_null(); !ok) return ok;
        out = agent::ExpertRole::of(role->kind);
      }
      // `out` is already set by now, so the returned status, not `out`, tells whether the read
      // succeeded.
      return r.end_single_key_object();
    }
    default: return std::unexpected(r.error_here("expected value"));
  }
}

void Codec<agent::ExpertRole>::write(JsonWriter& w, const agent::ExpertRole& role) {
  if (role.kind != agent::ExpertRole::Kind::Domain) {
    w.string_value(agent::stored_name(role.kind));
    return;
  }
  w.begin_object();
  // Must stay equal to the stored name in the Domain row of `kRoles`, since `read` looks the key
  // up there.
  w.key("domain");
  w.unsigned_value(role.domain);
  w.end_object();
}

}  // namespace records

/*
 * Converts task types to debug text and words to task types. Both directions search one table of
 * named kinds; what the table lacks is treated as Custom.
 */
#include "agent/task_type.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "base/unicode_lower.h"

namespace agent {
namespace {

using Kind = TaskType::Kind;

// Custom has no row, so the word "custom" gives a Custom kind holding that text.
constexpr std::array<std::pair<Kind, std::string_view>, 9> kNamed{{
    {Kind::Plan, "Plan"},
    {Kind::Implement, "Implement"},
    {Kind::Test, "Test"},
    {Kind::Review, "Review"},
    {Kind::Debug, "Debug"},
    {Kind::Research, "Research"},
    {Kind::Transform, "Transform"},
    {Kind::Deliberation, "Deliberation"},
    {Kind::Validate, "Validate"},
}};

}  // namespace

std::string debug_text(const TaskType& type) {
  if (type.kind == Kind::Custom) return "Custom(" + base::debug_quoted(type.custom) + ")";
  for (const auto& [kind, name] : kNamed)
    if (kind == type.kind) return std::string(name);
  return "Custom";
}

TaskType task_type_from_word(std::string_view word) {
  std::string lower = base::to_lower_unicode(word);
  // Needs its own test because the table's name for this kind is "Deliberation".
  if (lower == "deliberate") return TaskType::of(Kind::Deliberation);
  for (const auto& [kind, name] : kNamed)
    if (base::to_lower_unicode(name) == lower) return TaskType::of(kind);
  // An empty word also ends here, as a Custom kind with empty text.
  return TaskType::custom_kind(std::move(lower));
}

}  // namespace agent

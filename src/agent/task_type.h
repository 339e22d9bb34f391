// The kind of work an orchestrator task stands for. Only `Deliberation`
// tasks may open a deliberation session; a `Custom` kind never counts as
// one, whatever its text.
#pragma once

#include <string>
#include <string_view>

namespace agent {

struct TaskType {
  enum class Kind { Plan, Implement, Test, Review, Debug, Research, Transform, Deliberation, Validate, Custom };
  Kind kind = Kind::Custom;
  std::string custom;  // the text of a Custom kind

  static TaskType of(Kind kind) { return TaskType{kind, {}}; }
  static TaskType custom_kind(std::string text) { return TaskType{Kind::Custom, std::move(text)}; }

  bool is_deliberation() const { return kind == Kind::Deliberation; }
  friend bool operator==(const TaskType& a, const TaskType& b) {
    return a.kind == b.kind && (a.kind != Kind::Custom || a.custom == b.custom);
  }
};

// "Implement", `Custom("generic")`.
std::string debug_text(const TaskType& type);

// The word of `cvn agent submit --task-type`: lower-cased (full Unicode),
// "deliberate" and "deliberation" both name Deliberation, any other word is
// a Custom kind holding the lower-cased word.
TaskType task_type_from_word(std::string_view word);

}  // namespace agent

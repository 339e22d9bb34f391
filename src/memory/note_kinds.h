// The ten note kinds of the local memory store, the check of a kind a
// caller gives, the guess of a kind from marker phrases, and the optional
// classification by a local Ollama model.
//
// A writer chooses a note's kind so: a non-blank kind given by the caller
// goes through `note_kinds` (its error goes back to the caller); otherwise
// `classify_note`, and when that gives none, `note_kind_heuristics`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace local_memory {

// In table order, which is also their order in messages and prompts.
inline constexpr std::array<std::string_view, 10> kNoteKinds = {
    "todo", "followup", "debug", "decision", "question", "gotcha", "session", "feedback", "project", "reference"};

// The kind trimmed and ASCII-lower-cased when it is one of the ten, else
// "unknown category '<kind>' — pick one of: todo, followup, ...".
base::Result<std::string> note_kinds(std::string_view kind);

// A kind from marker phrases in the note; never fails ("session" when
// nothing matches).
std::string_view note_kind_heuristics(std::string_view text);

// Asks the local Ollama chat model (OLLAMA_URL, CV_OLLAMA_CHAT_MODEL) for
// the kind: none when CV_DISABLE_LLM_CLASSIFY is "1", when the server does
// not answer within 30 s or answers anything but one of the ten words.
std::optional<std::string> classify_note(std::string_view text);

// The prompt classify_note sends (the note cut at 1000 bytes on a
// character boundary).
std::string classification_prompt(std::string_view text);

// The kind in a model's answer: its first word stripped of everything but
// letters and digits at either end, ASCII-lower-cased; none when that is
// not one of the ten.
std::optional<std::string> kind_from_answer(std::string_view answer);

}  // namespace local_memory

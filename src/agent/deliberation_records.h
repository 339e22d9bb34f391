// The records of one deliberation and the session file that keeps it:
// `<root>/.cvn/deliberation/<id>.json`, one pretty JSON document per session,
// read back when a session is asked for that is no longer in memory.
//
// Scores, confidences and thresholds are single-precision. They are stored
// as `FiniteF32`, which writes NaN as 0 and an infinity as the largest finite
// value of its sign: JSON has no form for non-finite numbers, and a null in
// a required field would make the whole session unreadable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "agent/expert_role.h"
#include "records/codec.h"

namespace agent {

// A float that is always written as a finite number. Converts to and from
// float freely; the value held in memory is never changed.
struct FiniteF32 {
  float value = 0;
  FiniteF32() = default;
  FiniteF32(float v) : value(v) {}  // NOLINT: implicit by design
  operator float() const { return value; }
};

// The number written for `value`: itself when finite, 0 for NaN, the
// largest finite float of the same sign for an infinity.
float finite_for_writing(float value);

enum class DeliberationState {
  Created,
  AnalyzingDomains,
  SelectingExperts,
  Deliberating,
  CheckingConsensus,
  Ready,
  AwaitingClarification,
  Failed,
  Completed,
};

struct Domain {
  std::string name;
  FiniteF32 confidence;
  std::vector<std::string> keywords;
  friend bool operator==(const Domain&, const Domain&) = default;
};

struct ExpertOpinion {
  ExpertRole expert;
  std::string understanding;
  std::string approach;
  std::vector<std::string> concerns;
  FiniteF32 confidence;
  std::vector<std::string> questions;
  std::map<std::string, bool> agreements;
  records::u64 timestamp = 0;  // milliseconds since the Unix epoch
  friend bool operator==(const ExpertOpinion&, const ExpertOpinion&) = default;

  // An opinion of `role` made at `now_ms`: empty texts, no concerns,
  // questions or agreements, confidence 0.
  static ExpertOpinion create(ExpertRole role, records::u64 now_ms);
  ExpertOpinion&& with_understanding(std::string text) && {
    understanding = std::move(text);
    return std::move(*this);
  }
  ExpertOpinion&& with_approach(std::string text) && {
    approach = std::move(text);
    return std::move(*this);
  }
  ExpertOpinion&& with_agreement(std::string key, bool agrees) && {
    agreements[std::move(key)] = agrees;
    return std::move(*this);
  }
};

struct SynthesizedUnderstanding {
  std::string understanding;
  std::vector<std::string> approaches;
  std::vector<std::string> concerns;
  std::vector<std::string> unresolved_questions;
  FiniteF32 confidence;
  std::uint64_t expert_count = 0;
  std::uint32_t rounds = 0;
  friend bool operator==(const SynthesizedUnderstanding&, const SynthesizedUnderstanding&) = default;
};

struct ConsensusTracker {
  FiniteF32 confidence_threshold = 0.8f;
  FiniteF32 agreement_threshold = 0.75f;
  std::uint32_t max_rounds = 3;
  std::uint32_t current_round = 0;
  std::vector<std::vector<ExpertOpinion>> opinions;  // one list per round, in order
  FiniteF32 overall_confidence = 0.0f;
  // Every agreement flag of the session by (giving role's debug text, key).
  // Not stored: a session read back starts with it empty.
  std::map<std::pair<std::string, std::string>, bool> agreement_map;

  void start_next_round();
  // The understanding built from all opinions, or nothing without any.
  std::optional<SynthesizedUnderstanding> synthesize() const;
};

// One member of the panel with the score it was selected by.
struct ScoredExpert {
  ExpertRole role;
  FiniteF32 score;
  friend bool operator==(const ScoredExpert&, const ScoredExpert&) = default;
};

struct DeliberationSession {
  std::string id;  // a version-4 UUID; also the file's name
  std::string task_id;
  DeliberationState state = DeliberationState::Created;
  std::vector<Domain> domains;
  std::vector<ScoredExpert> experts;  // in selection order
  ConsensusTracker consensus;
  records::u64 created_at = 0;  // milliseconds since the Unix epoch
  records::u64 updated_at = 0;
  std::optional<SynthesizedUnderstanding> result;
  std::optional<std::string> error;
};

// Sessions equal in every stored field (the agreement map is not stored).
bool same_stored_session(const DeliberationSession& a, const DeliberationSession& b);

base::Result<DeliberationSession> read_session(std::string_view text);
std::string session_text(const DeliberationSession& session);  // pretty, no final line feed

// `<project_root>/.cvn/deliberation/<id>.json`; fails for an id that is not
// a single safe file-name component.
base::Result<std::filesystem::path> session_file_path(const std::filesystem::path& project_root,
                                                      std::string_view id);

// Writes the whole session to its file through a temporary sibling, making
// the folder when missing. A file there that does not read as a session is
// kept aside first.
base::Status save_session(const std::filesystem::path& project_root, const DeliberationSession& session);

// The session stored under `id`; nothing when the id is not a safe file
// name, or the file is missing, unreadable or not a session.
std::optional<DeliberationSession> load_session(const std::filesystem::path& project_root, std::string_view id);

}  // namespace agent

template <>
struct records::Codec<agent::FiniteF32> {
  static constexpr std::string_view expected() { return "f32"; }
  static base::Status read(JsonReader& r, agent::FiniteF32& out) { return Codec<float>::read(r, out.value); }
  static void write(JsonWriter& w, agent::FiniteF32 v) { w.f32_value(agent::finite_for_writing(v.value)); }
};

// A two-element array: the role, then its score.
template <>
struct records::Codec<agent::ScoredExpert> {
  static constexpr std::string_view expected() { return "a tuple of size 2"; }
  static base::Status read(JsonReader& r, agent::ScoredExpert& out);
  static void write(JsonWriter& w, const agent::ScoredExpert& v);
};

template <>
struct records::EnumSchema<agent::DeliberationState> {
  using S = agent::DeliberationState;
  static constexpr std::string_view name = "DeliberationState";
  static constexpr std::array<std::pair<S, std::string_view>, 9> variants{{
      {S::Created, "Created"},
      {S::AnalyzingDomains, "AnalyzingDomains"},
      {S::SelectingExperts, "SelectingExperts"},
      {S::Deliberating, "Deliberating"},
      {S::CheckingConsensus, "CheckingConsensus"},
      {S::Ready, "Ready"},
      {S::AwaitingClarification, "AwaitingClarification"},
      {S::Failed, "Failed"},
      {S::Completed, "Completed"},
  }};
};

template <>
struct records::RecordSchema<agent::Domain> {
  static constexpr std::string_view name = "Domain";
  static auto fields() {
    using R = agent::Domain;
    return std::make_tuple(field("name", &R::name), field("confidence", &R::confidence),
                           field("keywords", &R::keywords));
  }
};

template <>
struct records::RecordSchema<agent::ExpertOpinion> {
  static constexpr std::string_view name = "ExpertOpinion";
  static auto fields() {
    using R = agent::ExpertOpinion;
    return std::make_tuple(field("expert", &R::expert), field("understanding", &R::understanding),
                           field("approach", &R::approach), field("concerns", &R::concerns),
                           field("confidence", &R::confidence), field("questions", &R::questions),
                           field("agreements", &R::agreements), field("timestamp", &R::timestamp));
  }
};

template <>
struct records::RecordSchema<agent::ConsensusTracker> {
  static constexpr std::string_view name = "ConsensusTracker";
  static auto fields() {
    using R = agent::ConsensusTracker;
    return std::make_tuple(field("confidence_threshold", &R::confidence_threshold),
                           field("agreement_threshold", &R::agreement_threshold), field("max_rounds", &R::max_rounds),
                           field("current_round", &R::current_round), field("opinions", &R::opinions),
                           field("overall_confidence", &R::overall_confidence));
  }
};

template <>
struct records::RecordSchema<agent::SynthesizedUnderstanding> {
  static constexpr std::string_view name = "SynthesizedUnderstanding";
  static auto fields() {
    using R = agent::SynthesizedUnderstanding;
    return std::make_tuple(field("understanding", &R::understanding), field("approaches", &R::approaches),
                           field("concerns", &R::concerns), field("unresolved_questions", &R::unresolved_questions),
                           field("confidence", &R::confidence), field("expert_count", &R::expert_count),
                           field("rounds", &R::rounds));
  }
};

template <>
struct records::RecordSchema<agent::DeliberationSession> {
  static constexpr std::string_view name = "DeliberationSession";
  static auto fields() {
    using R = agent::DeliberationSession;
    return std::make_tuple(field("id", &R::id), field("task_id", &R::task_id), field("state", &R::state),
                           field("domains", &R::domains), field("experts", &R::experts),
                           field("consensus", &R::consensus), field("created_at", &R::created_at),
                           field("updated_at", &R::updated_at), field("result", &R::result).optional(),
                           field("error", &R::error).optional());
  }
};

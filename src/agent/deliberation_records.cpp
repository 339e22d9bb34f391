// Deliberation records, their synthesis and the session files; see
// deliberation_records.h.
#include "agent/deliberation_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "records/file_name_id.h"
#include "records/record_file.h"

namespace agent {

// Applied when a score is written, not when it is set, so a session holding NaN or an infinity in
// memory differs under `same_stored_session` from its own file read back.
float finite_for_writing(float value) {
  if (std::isnan(value)) return 0.0f;
  if (std::isinf(value)) return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  return value;
}

// The texts, lists and confidence keep their member defaults. The `with_...` setters are meant to
// be chained on the returned temporary, since they accept only an rvalue.
ExpertOpinion ExpertOpinion::create(ExpertRole role, records::u64 now_ms) {
  ExpertOpinion opinion;
  opinion.expert = role;
  opinion.timestamp = now_ms;
  return opinion;
}

// Counter and list grow together: a fresh tracker has round 0 and no lists, and after two calls
// round 2's opinions are in `opinions[1]`. Opening a round in any other way breaks that match.
void ConsensusTracker::start_next_round() {
  ++current_round;
  opinions.emplace_back();
}

namespace {

// Keeps the order of first appearance. The comparison is exact, so texts differing only in case or
// spacing both stay.
void add_distinct(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

// One pass over the rounds, oldest first, gathers the lists and finds the leading opinion. Nothing
// is withdrawn later: a question asked in round 1 is still listed as unresolved after round 3.
// With confidences 0.9, 0.7 and 0.9 in that order, the third opinion supplies the understanding.
// `leading` points into `opinions`, which this const method leaves unchanged.
std::optional<SynthesizedUnderstanding> ConsensusTracker::synthesize() const {
  const ExpertOpinion* leading = nullptr;
  SynthesizedUnderstanding result;
  std::set<ExpertRole> roles;
  for (const auto& round : opinions) {
    for (const auto& opinion : round) {
      // Among equal confidences the later opinion leads.
      if (!leading || !(opinion.confidence < leading->confidence)) leading = &opinion;
      // An opinion fresh from `create` has an empty approach, which would otherwise appear as a
      // blank entry.
      if (!opinion.approach.empty()) add_distinct(result.approaches, opinion.approach);
      for (const auto& concern : opinion.concerns) add_distinct(result.concerns, concern);
      for (const auto& question : opinion.questions) add_distinct(result.unresolved_questions, question);
      // The set counts voices, not opinions: one role speaking in three rounds counts once, while
      // domain experts 1 and 2 count as two.
      roles.insert(opinion.expert);
    }
  }
  // Tests the pointer rather than `opinions.empty()`, because a round just opened is an empty list
  // inside a non-empty one.
  if (!leading) return std::nullopt;
  result.understanding = leading->understanding;
  // The tracker's overall figure, not the leading opinion's own confidence.
  result.confidence = overall_confidence;
  result.expert_count = roles.size();
  result.rounds = current_round;
  return result;
}

// The tracker is compared field by field so that its agreement map can be left out. A field newly
// added to the stored tracker or session must be added here by hand, or differences in it go
// unnoticed. NaN equals nothing, so a session with a NaN score is not even equal to itself.
bool same_stored_session(const DeliberationSession& a, const DeliberationSession& b) {
  auto tracker_equal = [](const ConsensusTracker& x, const ConsensusTracker& y) {
    return x.confidence_threshold == y.confidence_threshold && x.agreement_threshold == y.agreement_threshold &&
           x.max_rounds == y.max_rounds && x.current_round == y.current_round && x.opinions == y.opinions &&
           x.overall_confidence == y.overall_confidence;
  };
  return a.id == b.id && a.task_id == b.task_id && a.state == b.state && a.domains == b.domains &&
         a.experts == b.experts && tracker_equal(a.consensus, b.consensus) && a.created_at == b.created_at &&
         a.updated_at == b.updated_at && a.result == b.result && a.error == b.error;
}

base::Result<DeliberationSession> read_session(std::string_view text) {
  return records::from_text<DeliberationSession>(text);
}

std::string session_text(const DeliberationSession& session) { return records::to_pretty(session); }

base::Result<std::filesystem::path> session_file_path(const std::filesystem::path& project_root,
                                                      std::string_view id) {
  // Checked before joining, because the id becomes the file name as it stands.
  if (auto ok = records::validate_file_name_id(id, "session id"); !ok) return std::unexpected(ok.error());
  return base::state_folder(project_root) / "deliberation" / (std::string(id) + ".json");
}

base::Status save_session(const std::filesystem::path& project_root, const DeliberationSession& session) {
  auto path = session_file_path(project_root, session.id);
  if (!path) return std::unexpected(path.error());
  // The full path served to check the id; the record call takes the root and a path below the
  // state folder, so only the file name is reused.
  return records::save_state_record_file<DeliberationSession>(project_root, std::filesystem::path("deliberation") / path->filename(),
                                                              session_text(session));
}

std::optional<DeliberationSession> load_session(const std::filesystem::path& project_root, std::string_view id) {
  auto path = session_file_path(project_root, id);
  if (!path) return std::nullopt;
  auto session = records::load_state_record_file<DeliberationSession>(project_root,
                                                                      std::filesystem::path("deliberation") / path->filename());
  if (!session) return std::nullopt;
  return std::move(*session);
}

}  // namespace agent

namespace records {

// Reads exactly two elements, such as `["security",0.5]` or `[{"domain":3},0.5]`. The role is
// stored before the score is read, so `out` may be half filled when this fails.
base::Status Codec<agent::ScoredExpert>::read(JsonReader& r, agent::ScoredExpert& out) {
  if (r.peek() == TokenKind::End) return std::unexpected(r.error("EOF while parsing a value"));
  if (r.peek() != TokenKind::Array) return detail::invalid_type(r, expected());
  if (auto ok = r.begin_array(); !ok) return ok;
  // `index` serves the error text only: an array that ends after the role reports "invalid length
  // 1, expected a tuple of size 2". The member's own type picks the codec.
  auto element = [&](size_t index, auto& member) -> base::Status {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(r.error(fmt::format("invalid length {}, expected {}", index, expected())));
    using Member = std::decay_t<decltype(member)>;
    return Codec<Member>::read(r, member);
  };
  if (auto ok = element(0, out.role); !ok) return ok;
  if (auto ok = element(1, out.score); !ok) return ok;
  // Asks for a third element, which must not be there, before the array is closed.
  auto more = r.next_element();
  if (!more) return std::unexpected(more.error());
  if (*more) return std::unexpected(r.error("trailing characters"));
  r.end_container();
  return {};
}

// The order must match `read`, which tells the two elements apart by position alone.
void Codec<agent::ScoredExpert>::write(JsonWriter& w, const agent::ScoredExpert& v) {
  w.begin_array();
  Codec<agent::ExpertRole>::write(w, v.role);
  Codec<agent::FiniteF32>::write(w, v.score);
  w.end_array();
}

}  // namespace records

// The graph routes: signal batches from `cvn signal`, the synapse map,
// reinforcements and skill recommendations. Their bodies carry no user_id,
// so the nucleus is the caller's scope or "anonymous".
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "memory_server/routes.h"

namespace memory_server {
namespace {

// The same fallback as in the atlas routes, so a caller keeps one nucleus across both groups of
// routes.
std::string graph_nucleus(const Scope& scope) { return scope ? *scope : std::string("anonymous"); }

std::vector<graph_store::Synapse> synapses_from_body(const memory::EngramIn& engram) {
  std::vector<graph_store::Synapse> out;
  for (const auto& s : engram.synapses) {
    // A triple lacking any of its three parts is skipped silently; it is neither counted nor
    // reported in the batch's errors.
    if (s.subject.empty() || s.predicate.empty() || s.object.empty()) continue;
    // NaN needs its own test because it compares false with both bounds and std::clamp would not
    // bring it into range. NaN becomes 0, 1.7 becomes 1 and -0.2 becomes 0.
    float salience = std::isnan(s.salience) ? 0.0F : std::clamp(s.salience, 0.0F, 1.0F);
    out.push_back({s.subject, s.predicate, s.object, engram.id, salience});
  }
  return out;
}

nlohmann::json synapse_list(const std::vector<graph_store::Synapse>& synapses) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : synapses) list.push_back(synapse_json(s));
  return list;
}

nlohmann::json reinforcement_json(const memory::Reinforcement& r) {
  return {{"action", r.action}, {"at", r.at}, {"memory_id", r.memory_id}, {"seq", r.seq}, {"text", r.text}};
}

nlohmann::json skill_rec_json(const memory::SkillRec& r) {
  return {{"at", r.at}, {"note", r.note}, {"skill", r.skill}, {"stack", r.stack}, {"weight", float_json(r.weight)}};
}

bool blank(const std::string& text) { return base::trim_white_space(text).empty(); }

}  // namespace

// Declared in a header, unlike the helpers above, because synapse_list calls it before this
// definition. Changing a key here changes the neighbour and path replies together.
nlohmann::json synapse_json(const graph_store::Synapse& s) {
  return {{"from_engram", s.from_engram},
          {"object", s.object},
          {"predicate", s.predicate},
          {"salience", float_json(s.salience)},
          {"subject", s.subject}};
}

// Engrams are handled one by one, and a failure is noted in "errors" while the rest go on. The
// reply is therefore a success even when some items failed, and a client has to read "errors" and
// the counts to learn what was stored.
Reply signal_batch(const MemoryServerState& state, const Scope& scope, const memory::SignalBatchBody& body) {
  std::string nucleus = graph_nucleus(scope);
  std::uint64_t accepted = 0, deduped = 0, synapses_inserted = 0, deleted = 0;
  std::vector<std::string> errors;
  std::string cursor;
  for (const auto& in : body.engrams) {
    // The engram's own value wins, then the batch's, then "default". An empty string that was sent
    // counts as a value here, whereas an empty created_at on the next line is replaced by the
    // present time.
    std::string corvelle = in.corvelle ? *in.corvelle : body.corvelle ? *body.corvelle : std::string("default");
    std::string created_at = in.created_at && !in.created_at->empty() ? *in.created_at : graph_store::now_text();
    // Compared as text, which follows time only while the timestamps share one format and offset.
    // A batch without engrams returns an empty cursor.
    if (created_at > cursor) cursor = created_at;
    // Initialised by position, so the order must follow the member order of Engram; several
    // members are strings, and a swap would still compile.
    graph_store::Engram engram{in.id, corvelle, in.text, in.tags, created_at, in.embedding, in.embedding_model};
    auto stored = state.store->upsert_engram(nucleus, engram);
    if (!stored) {
      errors.push_back("upsert " + in.id + ": " + stored.error().message());
      continue;
    }
    // Success carrying false means the store took nothing new. Such an engram counts as deduped,
    // and its synapses are not added.
    if (!*stored) {
      ++deduped;
      continue;
    }
    auto synapses = synapses_from_body(in);
    if (!synapses.empty()) {
      // Only a newly stored engram gets this far, so its synapses refer to an engram that exists.
      // If adding them fails, the engram stays stored and still counts as accepted, with the
      // failure listed.
      auto added = state.store->add_synapse(nucleus, in.id, synapses);
      if (added)
        synapses_inserted += *added;
      else
        errors.push_back("synapses " + in.id + ": " + added.error().message());
    }
    ++accepted;
  }
  // Deletes come after the upserts, so an id present in both lists is stored first and then
  // deleted.
  if (!body.deletes.empty()) {
    auto count = state.store->delete_engrams(nucleus, body.deletes);
    if (count)
      deleted = *count;
    else
      errors.push_back("delete: " + count.error().message());
  }
  return success({{"accepted", accepted},
                  {"deduped", deduped},
                  {"deleted", deleted},
                  {"errors", errors},
                  {"new_cursor", cursor},
                  {"synapses_inserted", synapses_inserted}});
}

Reply map_neighbors(const MemoryServerState& state, const Scope& scope, const memory::NeighborsBody& body) {
  // Depth is limited to 1 to 5, which bounds the walk through the graph. The reply carries the
  // limited value: a request for 9 is answered with depth 5.
  std::uint8_t depth = std::clamp<std::uint8_t>(body.depth, 1, 5);
  auto synapses = state.store->neighbors(graph_nucleus(scope), body.neuron, depth);
  if (!synapses) return error_response(500, "neighbors: " + synapses.error().message());
  return success({{"count", synapses->size()},
                  {"depth", depth},
                  {"neuron", body.neuron},
                  {"synapses", synapse_list(*synapses)}});
}

Reply map_path(const MemoryServerState& state, const Scope& scope, const memory::PathBody& body) {
  auto found = state.store->path(graph_nucleus(scope), body.from, body.to);
  if (!found) return error_response(500, "path: " + found.error().message());
  // The outer result tells whether the store failed, the inner optional whether a path exists. No
  // path is a normal reply with "found" false, zero hops and an empty list.
  std::vector<graph_store::Synapse> hops = found->value_or(std::vector<graph_store::Synapse>{});
  return success({{"found", found->has_value()},
                  {"from", body.from},
                  {"hops", hops.size()},
                  {"path", synapse_list(hops)},
                  {"to", body.to}});
}

Reply reinforce(const MemoryServerState& state, const Scope& scope, const memory::ReinforceBody& body) {
  if (blank(body.memory_id)) return error_response(400, "memory_id required");
  if (blank(body.text)) return error_response(400, "text required");
  auto seq = state.store->add_reinforcement(graph_nucleus(scope), body.memory_id, body.action, body.text);
  if (!seq) {
    const std::string& message = seq.error().message();
    // The status hangs on the words "not found" in the store's message. Rewording that message
    // would turn the 404 for a missing memory into a 500.
    return error_response(message.find("not found") != std::string::npos ? 404 : 500, "reinforce: " + message);
  }
  return success({{"action", body.action}, {"memory_id", body.memory_id}, {"seq", *seq}});
}

Reply reinforce_list(const MemoryServerState& state, const Scope& scope, const memory::ReinforcementsBody& body) {
  auto list = state.store->list_reinforcements(graph_nucleus(scope), body.memory_id);
  if (!list) return error_response(500, "list: " + list.error().message());
  nlohmann::json records = nlohmann::json::array();
  for (const auto& r : *list) records.push_back(reinforcement_json(r));
  return success({{"count", list->size()}, {"reinforcements", std::move(records)}});
}

Reply skills_load(const MemoryServerState& state, const Scope& scope, const memory::SkillLoadBody& body) {
  if (body.recommendations.empty()) return error_response(400, "recommendations required");
  std::vector<memory::SkillRec> records;
  for (const auto& in : body.recommendations)
    if (!blank(in.stack) && !blank(in.skill)) records.push_back({in.stack, in.skill, in.note, in.weight, ""});
  if (records.empty()) return error_response(400, "no valid recommendations");
  auto loaded = state.store->upsert_skill_rec(graph_nucleus(scope), records);
  if (!loaded) return error_response(500, "load: " + loaded.error().message());
  return success({{"loaded", *loaded}});
}

Reply skills_recommend(const MemoryServerState& state, const Scope& scope, const memory::SkillRecommendBody& body) {
  if (blank(body.stack)) return error_response(400, "stack required");
  // Zero is raised to one and the upper limit is 50, as in the atlas search.
  size_t k = std::clamp<std::uint64_t>(body.top_k, 1, 50);
  auto recs = state.store->recommend_skills(graph_nucleus(scope), body.stack, k);
  if (!recs) return error_response(500, "recommend: " + recs.error().message());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : *recs) list.push_back(skill_rec_json(r));
  return success({{"count", recs->size()}, {"recommendations", std::move(list)}, {"stack", body.stack}});
}

}  // namespace memory_server

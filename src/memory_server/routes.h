// The handlers of the memory server's routes. Each takes the state, the
// caller's scope and its parsed body and answers with a whole reply; none
// keeps state between requests, and any number run at once.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "memory/atlas_bodies.h"
#include "memory/graph_bodies.h"
#include "memory/product_bodies.h"
#include "memory/signal_batch_bodies.h"
#include "memory/skill_bodies.h"
#include "memory_server/reply.h"
#include "memory_server/server_state.h"
#include "memory_server/token_layer.h"

namespace memory_server {

// /product/*
Reply product_add(const MemoryServerState& state, const Scope& scope, const memory::AddBody& body);
Reply product_search(const MemoryServerState& state, const Scope& scope, const memory::SearchBody& body);
Reply product_get_memory(const MemoryServerState& state, const Scope& scope, const memory::GetMemoryBody& body);
Reply product_delete_memory(const MemoryServerState& state, const Scope& scope, const memory::DeleteBody& body);
Reply product_get_all(const MemoryServerState& state, const Scope& scope, const memory::GetAllBody& body);
Reply scheduler_status(const MemoryServerState& state);

// /signal/batch, /map/*, /reinforce*, /skills/*
Reply signal_batch(const MemoryServerState& state, const Scope& scope, const memory::SignalBatchBody& body);
Reply map_neighbors(const MemoryServerState& state, const Scope& scope, const memory::NeighborsBody& body);
Reply map_path(const MemoryServerState& state, const Scope& scope, const memory::PathBody& body);
Reply reinforce(const MemoryServerState& state, const Scope& scope, const memory::ReinforceBody& body);
Reply reinforce_list(const MemoryServerState& state, const Scope& scope, const memory::ReinforcementsBody& body);
Reply skills_load(const MemoryServerState& state, const Scope& scope, const memory::SkillLoadBody& body);
Reply skills_recommend(const MemoryServerState& state, const Scope& scope, const memory::SkillRecommendBody& body);

// /think
Reply think(const MemoryServerState& state, const Scope& scope, const memory::ThinkBody& body);

// /atlas/*
Reply atlas_upload(const MemoryServerState& state, const Scope& scope, const memory::AtlasUploadBody& body);
Reply atlas_list(const MemoryServerState& state, const Scope& scope, const memory::AtlasListBody& body);
Reply atlas_search(const MemoryServerState& state, const Scope& scope, const memory::AtlasSearchBody& body);
Reply atlas_get(const MemoryServerState& state, const Scope& scope, const memory::AtlasGetBody& body);

// Records written by several routes.
nlohmann::json synapse_json(const graph_store::Synapse& synapse);
nlohmann::json memory_json(const graph_store::Engram& engram, float score);
nlohmann::json message_json(const graph_store::Engram& engram);
// Unix seconds of an RFC 3339 time; 0 when it does not parse.
std::int64_t create_time(const std::string& created_at);

// Page arithmetic that cannot overflow: the skip of a 1-based page, and
// the number of pages of a total.
std::uint64_t page_skip(std::int64_t page, std::int64_t size);
std::uint64_t page_count(std::uint64_t total, std::int64_t size);

}  // namespace memory_server

// The memory server's store over JSON-lines files in the local memory
// folder (~/.cvn/memory): each engram is one local memory entry of the
// namespace "server__<n>__<c>" (n the nucleus, c the corvelle, both in
// their file-name form); reinforcements and skills are one record a line in
// reinforcements__<n>.jsonl and skills__<n>.jsonl. It has no graph: the
// synapse, neighbour and path operations do nothing.
//
// Every check-then-write (is the id new, which seq is next, which skills
// stay) holds the file's lock across both steps: an in-process mutex for
// the request threads and the file lock for other processes that share the
// folder. The store itself keeps no state; the files may change between
// calls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "memory/graph_store/graph_store.h"

namespace graph_store {

class JsonlGraphStore final : public GraphStore {
 public:
  base::Result<bool> upsert_engram(const std::string& nucleus, const Engram& engram) const override;
  base::Result<std::optional<Engram>> get_engram(const std::string& nucleus, const std::string& id) const override;
  base::Result<EngramPage> list_engrams(const std::string& nucleus, const std::optional<std::string>& corvelle,
                                        std::size_t skip, std::size_t limit) const override;
  base::Result<std::size_t> delete_engrams(const std::string& nucleus,
                                           const std::vector<std::string>& ids) const override;
  base::Result<std::vector<ScoredEngram>> search_engrams(const std::string& nucleus,
                                                         const std::optional<std::string>& corvelle,
                                                         const std::string& query,
                                                         const std::vector<float>& query_embedding,
                                                         std::size_t top_k) const override;
  base::Result<std::size_t> add_synapse(const std::string&, const std::string&,
                                        const std::vector<Synapse>&) const override {
    return 0;
  }
  base::Result<std::vector<Synapse>> neighbors(const std::string&, const std::string&, std::uint8_t) const override {
    return std::vector<Synapse>{};
  }
  base::Result<std::optional<std::vector<Synapse>>> path(const std::string&, const std::string&,
                                                         const std::string&) const override {
    return std::optional<std::vector<Synapse>>{};
  }
  base::Result<std::uint32_t> add_reinforcement(const std::string& nucleus, const std::string& memory_id,
                                                const std::string& action, const std::string& text) const override;
  base::Result<std::vector<Reinforcement>> list_reinforcements(const std::string& nucleus,
                                                               const std::string& memory_id) const override;
  base::Result<std::size_t> upsert_skill_rec(const std::string& nucleus,
                                             const std::vector<SkillRec>& records) const override;
  base::Result<std::vector<SkillRec>> recommend_skills(const std::string& nucleus, const std::string& stack,
                                                       std::size_t top_k) const override;
  std::string name() const override { return "jsonl"; }
};

namespace jsonl {

// "server__" + n + "__" + c, both in their file-name form.
std::string engram_namespace(const std::string& nucleus, const std::string& corvelle);
// The namespaces of a nucleus in the order the folder lists them; none
// when there is no memory folder.
base::Result<std::vector<std::string>> list_nucleus_namespaces(const std::string& nucleus);

memory::LocalMemoryEntry entry_from_engram(const std::string& nucleus, const Engram& engram);
Engram engram_from_entry(const memory::LocalMemoryEntry& entry);

// The record files of a nucleus (the memory folder created when missing).
base::Result<std::filesystem::path> reinforcements_path(const std::string& nucleus);
base::Result<std::filesystem::path> skills_path(const std::string& nucleus);
// Records in file order; a missing file gives none, lines that are blank or
// no complete record are skipped.
base::Result<std::vector<Reinforcement>> read_reinforcements(const std::filesystem::path& path);
base::Result<std::vector<SkillRec>> read_skill_recs(const std::filesystem::path& path);

}  // namespace jsonl
}  // namespace graph_store

// The in-process embedder: a static model (see static_model.h) found by
// its id. A folder path loads directly; a repository id ("owner/name") is
// looked for in ~/.cvn/models/<owner>--<name>/ (where a user may also
// place the files), else downloaded once from the model hub (the address
// is CV_MODEL_HUB_URL, default https://huggingface.co; only the three data
// files are fetched) into a temporary folder under ~/.cvn and renamed into
// place when complete.
//
// The first model loaded successfully stays in a process-wide slot and is
// shared by every later LocalEmbedder of the same id.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "memory/static_model.h"
#include "store/symbol_embeddings.h"

namespace embeddings {

inline constexpr const char* kDefaultLocalModel = "minishlab/potion-base-8M";
inline constexpr std::size_t kLocalBatchSize = 1024;

class LocalEmbedder : public Embedder {
 public:
  // CV_LOCAL_EMBED_MODEL or the default id; the process-wide slot first.
  static base::Result<std::shared_ptr<LocalEmbedder>> load();

  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override;
  std::size_t dimension() const override { return dim_; }
  std::string model_name() const override { return model_id_; }

  LocalEmbedder(std::string model_id, std::shared_ptr<const StaticModel> model, std::size_t dim)
      : model_id_(std::move(model_id)), model_(std::move(model)), dim_(dim) {}

 private:
  std::string model_id_;
  std::shared_ptr<const StaticModel> model_;
  std::size_t dim_ = 0;
};

// The model of an id, without the slot: a folder, the cache folder, or a
// download from the hub. The error says where it looked and why the
// download failed.
base::Result<std::shared_ptr<const StaticModel>> load_static_model(const std::string& model_id);

// ~/.cvn/models/<owner>--<name> for a repository id "owner/name".
base::Result<std::filesystem::path> model_cache_folder(const std::string& repository_id);

}  // namespace embeddings

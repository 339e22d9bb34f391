/*
 * Turns a model id into a loaded static model and runs batches of texts through it. load() asks
 * the process-wide slot first; on a miss load_static_model() resolves the id to a folder, fetches
 * the data files over HTTP if one is missing from the cache folder, and reads the model from disk.
 * The slot's mutex is held for the lookup and again for the store, but not during the load between
 * them, so two threads may load the same model at once.
 */
#include "memory/local_embedder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <random>

#include "base/folders.h"
#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "memory/http_client.h"
#include "memory/ollama_endpoint.h"
#include "records/file_name_id.h"
#include "workspace/daemon_files.h"

namespace embeddings {
namespace fs = std::filesystem;
namespace {

// A folder counts as complete only when all of these are there. The error text of
// load_static_model() names them by position, so it has to change with this list.
constexpr std::array<const char*, 3> kModelFiles = {"config.json", "tokenizer.json", "model.safetensors"};

// The mutex guards the other fields. Once filled is set they do not change, so a load() of a
// different id finds no match and reads its model again on each call.
struct Slot {
  std::mutex mutex;
  bool filled = false;
  std::string model_id;
  std::shared_ptr<const StaticModel> model;
  std::size_t dim = 0;
};

// The slot is allocated once and not deleted, so no static destructor takes the mutex or the model
// away from threads still running at exit.
Slot& slot() {
  static Slot* instance = new Slot();
  return *instance;
}

// Trailing slashes go because download_model() puts its own "/" after the address.
std::string hub_url() {
  return http_client::trim_trailing_slashes(
      ollama_endpoint::env_text("CV_MODEL_HUB_URL").value_or("https://huggingface.co"));
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool has_model_files(const fs::path& folder) {
  std::error_code ec;
  for (const char* file : kModelFiles)
    if (!fs::is_regular_file(folder / file, ec)) return false;
  return true;
}

// Fetches the three files into a fresh temporary folder and renames it into
// place; nothing is created before the first file has arrived.
base::Status download_model(const std::string& repository_id, const fs::path& target) {
  // The bodies stay in memory until the last one has arrived, so a failed request returns with no
  // folder to clean up.
  std::vector<std::pair<const char*, std::string>> files;
  for (const char* file : kModelFiles) {
    http_client::HttpRequest request;
    request.url = fmt::format("{}/{}/resolve/main/{}", hub_url(), repository_id, file);
    // The limit is per file: three requests may take up to thirty minutes together.
    request.timeout = std::chrono::minutes(10);
    request.max_body_bytes = std::size_t{2} << 30;
    auto response = http_client::send(request);
    if (!response) return base::fail(response.error());
    files.emplace_back(file, std::move(response->body));
  }
  if (auto ok = workspace::daemon::ensure_private_folder(target.parent_path()); !ok) return ok;
  static std::atomic<unsigned> counter{0};
  // The process id keeps processes apart and the counter keeps threads apart. The folder sits
  // beside the target because rename() cannot cross file systems.
  fs::path temporary = target.parent_path() /
                       fmt::format(".partial-{}-{}-{}", target.filename().string(), ::getpid(), counter++);
  std::error_code ec;
  base::make_folders(temporary, base::kPrivateFolderMode, ec);
  if (ec) return base::fail("creating {}: {}", temporary.string(), ec.message());
  for (const auto& [name, body] : files)
    if (auto ok = base::write_file_atomically(temporary / name, body, {.mode = fs::perms(0644)}); !ok) {
      fs::remove_all(temporary, ec);
      return ok;
    }
  // rename() puts a folder in place only where the target is missing or an empty folder.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    fs::remove_all(temporary, ec);
    // Another process put the same model in place meanwhile: use it.
    if (has_model_files(target)) return {};
    return base::fail("moving the downloaded model to {} failed", target.string());
  }
  return {};
}

}  // namespace

// The id must hold exactly one slash: "a/b" becomes the folder "a--b", while "a" and "a/b/c" are
// refused. Both parts are validated before they enter a path.
base::Result<fs::path> model_cache_folder(const std::string& repository_id) {
  size_t slash = repository_id.find('/');
  if (slash == std::string::npos || repository_id.find('/', slash + 1) != std::string::npos)
    return base::fail("'{}' is neither a model folder nor a model repository id (owner/name)", repository_id);
  std::string owner = repository_id.substr(0, slash);
  std::string name = repository_id.substr(slash + 1);
  if (auto ok = records::validate_file_name_id(owner, "model owner"); !ok) return base::fail(ok.error());
  if (auto ok = records::validate_file_name_id(name, "model name"); !ok) return base::fail(ok.error());
  auto home = base::home_folder();
  if (!home) return base::fail("HOME not set");
  return *home / ".cvn" / "models" / (owner + "--" + name);
}

// An existing folder wins over a repository id, so "a/b" is loaded from the working directory when
// such a folder is there, and the cache and the hub are not asked.
base::Result<std::shared_ptr<const StaticModel>> load_static_model(const std::string& model_id) {
  std::error_code ec;
  if (!model_id.empty() && fs::is_directory(model_id, ec)) {
    auto model = StaticModel::load_folder(model_id);
    if (!model) return base::fail(model.error().context(fmt::format("reading the model folder {}", model_id)));
    return model;
  }
  auto folder = model_cache_folder(model_id);
  if (!folder) return base::fail(folder.error());
  if (!has_model_files(*folder)) {
    if (auto fetched = download_model(model_id, *folder); !fetched)
      return base::fail(fetched.error().context(fmt::format(
          "model folder {} not found (expected {}, {} and {}) and the download from {} failed", folder->string(),
          kModelFiles[0], kModelFiles[1], kModelFiles[2], hub_url())));
  }
  auto model = StaticModel::load_folder(*folder);
  if (!model) return base::fail(model.error().context(fmt::format("reading the model folder {}", folder->string())));
  return model;
}

base::Result<std::shared_ptr<LocalEmbedder>> LocalEmbedder::load() {
  std::string model_id = ollama_endpoint::env_text("CV_LOCAL_EMBED_MODEL").value_or(kDefaultLocalModel);
  {
    std::lock_guard lock(slot().mutex);
    if (slot().filled && slot().model_id == model_id)
      return std::make_shared<LocalEmbedder>(model_id, slot().model, slot().dim);
  }
  auto model = load_static_model(model_id);
  if (!model)
    return base::fail(model.error().context(
        fmt::format("loading local embed model '{}' (first use downloads ~30MB from the HF hub)", model_id)));
  // The dimension is measured by encoding a short text. It is kept in the slot with the model, so
  // a slot hit skips the probe.
  std::size_t dim = (*model)->encode_one("dimension probe").size();
  if (dim == 0) return base::fail("local embed model '{}' returned an empty vector", model_id);
  {
    std::lock_guard lock(slot().mutex);
    // Another thread may have filled the slot since the lookup. Its model then stays, and this
    // call returns an embedder on the model it loaded itself.
    if (!slot().filled) {
      slot().filled = true;
      slot().model_id = model_id;
      slot().model = *model;
      slot().dim = dim;
    }
  }
  return std::make_shared<LocalEmbedder>(model_id, *model, dim);
}

base::Result<std::vector<std::vector<float>>> LocalEmbedder::embed_batch(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  std::vector<std::vector<float>> vectors;
  vectors.reserve(texts.size());
  // With batches of 1024, 2500 texts go out as 1024, 1024 and 452; the min() stops the last batch
  // at the end of the list.
  for (std::size_t at = 0; at < texts.size(); at += kLocalBatchSize) {
    std::vector<std::string> batch(texts.begin() + at, texts.begin() + std::min(texts.size(), at + kLocalBatchSize));
    for (auto& v : model_->encode(batch, kMaxTokensPerText)) vectors.push_back(std::move(v));
  }
  // Vectors are matched to texts by position alone, so a differing count is an error rather than a
  // list that no longer lines up.
  if (vectors.size() != texts.size())
    return base::fail("local embed returned {} vectors for {} inputs", vectors.size(), texts.size());
  return vectors;
}

}  // namespace embeddings

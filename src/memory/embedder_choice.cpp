/*
 * Chooses which embedder turns text into vectors. A word from the environment wins over the one
 * saved under the home folder, and without either the choice is automatic: Ollama if it answers,
 * else the local embedder. The automatic choice saves what it found, so later calls follow the
 * saved word without probing again.
 */
#include "memory/embedder_choice.h"

#include <chrono>
#include <cstdlib>

#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "memory/http_client.h"
#include "memory/local_embedder.h"
#include "memory/ollama_embedder.h"
#include "memory/ollama_endpoint.h"
#include "memory/openai_embedder.h"
#include "workspace/daemon_files.h"

namespace embeddings {
namespace {

// A missing, unreadable or unknown word counts as auto, so a damaged file leads to a new probe,
// not an error. Case and surrounding white space do not matter.
std::string persisted_word() {
  auto path = embed_provider_path();
  if (!path) return "auto";
  auto content = base::read_file(*path);
  if (!content) return "auto";
  std::string word = base::to_lower_unicode(base::trim_white_space(*content));
  if (word == "local" || word == "ollama" || word == "openai") return word;
  return "auto";
}

// Any answer with a status below 400 counts. The short limits keep the automatic choice from
// hanging.
bool ollama_reachable() {
  http_client::HttpRequest probe;
  probe.url = ollama_endpoint::base_url() + "/api/tags";
  probe.timeout = std::chrono::seconds(2);
  probe.connect_timeout = std::chrono::seconds(2);
  probe.max_body_bytes = 1 << 20;
  auto response = http_client::perform(probe);
  return response && response->status < 400;
}

base::Result<std::shared_ptr<Embedder>> probe_choice() {
  if (ollama_reachable()) {
    remember_embed_provider("ollama");
    return std::shared_ptr<Embedder>(OllamaEmbedder::from_env());
  }
  auto local = LocalEmbedder::load();
  // With neither available Ollama is still returned, but not saved, so the next call probes again.
  if (!local) return std::shared_ptr<Embedder>(OllamaEmbedder::from_env());
  base::eprint(
      "Ollama unreachable — using in-process embeddings ({}). Set CV_EMBED_PROVIDER=ollama to insist on Ollama.\n",
      (*local)->model_name());
  remember_embed_provider("local");
  return std::shared_ptr<Embedder>(*local);
}

}  // namespace

std::optional<std::filesystem::path> embed_provider_path() {
  auto home = base::home_folder();
  if (!home) return std::nullopt;
  return *home / ".cvn" / "embed_provider";
}

void remember_embed_provider(std::string_view word) {
  auto path = embed_provider_path();
  if (!path) return;
  // Skips the write when the file already holds this word. Failures here go unreported: the choice
  // then just is not remembered.
  if (auto content = base::read_file(*path); content && base::trim_white_space(*content) == word) return;
  // The folder must exist before the write, which is told not to create parents.
  if (!workspace::daemon::ensure_private_folder(path->parent_path())) return;
  (void)base::write_file_atomically(*path, word, {.mode = std::filesystem::perms(0600), .create_parents = false});
}

base::Result<std::shared_ptr<Embedder>> embedder_from_env() {
  std::string word;
  if (auto chosen = ollama_endpoint::env_text("CV_EMBED_PROVIDER"))
    word = base::to_lower_unicode(*chosen);
  else
    word = persisted_word();
  if (word == "local") {
    auto local = LocalEmbedder::load();
    // Asked for by name, the local embedder does not fall back to Ollama; its load error is
    // returned.
    if (!local) return base::fail(local.error());
    return std::shared_ptr<Embedder>(*local);
  }
  if (word == "ollama") return std::shared_ptr<Embedder>(OllamaEmbedder::from_env());
  if (word == "openai") {
    auto key = ollama_endpoint::env_text("OPENAI_API_KEY");
    if (!key) return base::fail("CV_EMBED_PROVIDER=openai but OPENAI_API_KEY not set");
    std::string model = ollama_endpoint::env_text("CV_OPENAI_EMBED_MODEL").value_or("text-embedding-3-small");
    return std::shared_ptr<Embedder>(std::make_shared<OpenAiEmbedder>(*key, model));
  }
  if (word == "auto") return probe_choice();
  if (word == "none" || word == "off" || word == "disabled")
    return base::fail("embeddings disabled (CV_EMBED_PROVIDER=none) — semantic search and memory recall unavailable");
  return base::fail("unknown CV_EMBED_PROVIDER: {} (expected ollama|openai|local|none)", word);
}

}  // namespace embeddings

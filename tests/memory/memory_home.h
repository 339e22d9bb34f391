// A private HOME for the memory tests, with the model-server settings
// cleared so no test reaches a real server: every request goes to the
// address a test names (a local fake) or to a closed loopback port.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace memory_testing {

// A loopback port where nothing listens (the discard port).
inline constexpr const char* kClosedUrl = "http://127.0.0.1:9";

class MemoryHome {
 public:
  MemoryHome() {
    env.set("HOME", home.path().string());
    for (const char* name : {"OLLAMA_URL", "OLLAMA_HOST", "CV_EMBED_PROVIDER", "CV_LOCAL_EMBED_MODEL",
                             "CV_OLLAMA_EMBED_MODEL", "CV_OPENAI_EMBED_MODEL", "OPENAI_API_KEY", "CV_TEXT_PROVIDER",
                             "CV_OLLAMA_TEXT_MODEL", "CV_LLM_BASE_URL", "CV_LLM_API_KEY", "CV_LLM_MODEL",
                             "CV_OLLAMA_CHAT_MODEL", "CV_DISABLE_LLM_CLASSIFY"})
      env.unset(name);
    env.set("OLLAMA_URL", kClosedUrl);
    env.set("CV_MODEL_HUB_URL", kClosedUrl);
    env.set("CV_OPENAI_BASE_URL", kClosedUrl);
  }
  std::filesystem::path memory_dir() const { return home.path() / ".cvn" / "memory"; }

  testing_support::TempDir home;
  testing_support::ScopedEnv env;
};

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

}  // namespace memory_testing

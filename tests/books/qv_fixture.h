// A temporary git repository with its own HOME and cache, the built cvn
// run inside it with the feature switch on, and a fake text provider
// (Ollama's /api/chat) answering with a scripted name and summary.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "books/book_record.h"
#include "books/book_store.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace books_testing {

namespace fs = std::filesystem;

inline std::string git_in(const fs::path& dir, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", dir.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env = {{"GIT_AUTHOR_NAME", "t"},    {"GIT_AUTHOR_EMAIL", "t@x"}, {"GIT_COMMITTER_NAME", "t"},
                     {"GIT_COMMITTER_EMAIL", "t@x"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  auto out = base::run_process(request);
  EXPECT_TRUE(out && out->success()) << "git failed: " << (out ? out->stderr_text : out.error().message());
  return out ? std::string(base::trim_white_space(out->stdout_text)) : std::string();
}

inline std::string chat_reply(const std::string& content) {
  return nlohmann::json{{"message", {{"role", "assistant"}, {"content", content}}}}.dump();
}

class QvRepoTest : public ::testing::Test {
 protected:
  QvRepoTest() {
    fs::create_directories(home());
    fs::create_directories(repo());
    git_in(repo(), {"init", "-q", "-b", "main"});
    commit("README.md", "hello\n", "initial");
    provider_.on("POST", "/api/chat",
                 testing_support::FakeReply{.body = chat_reply("NAME: Login Flow\nSUMMARY: Adds login.")});
  }

  fs::path home() const { return temp_.path() / "home"; }
  fs::path repo() const { return temp_.path() / "repo"; }
  const testing_support::TempDir& temp() const { return temp_; }
  testing_support::FakeHttpServer& provider() { return provider_; }

  std::string commit(const std::string& file, const std::string& content, const std::string& message,
                     const fs::path& at = {}) {
    const fs::path dir = at.empty() ? repo() : at;
    EXPECT_TRUE(base::write_file_atomically(dir / file, content));
    git_in(dir, {"add", "--", file});
    git_in(dir, {"commit", "-q", "-m", message});
    return git_in(dir, {"rev-parse", "HEAD"});
  }

  std::map<std::string, std::string> env() const {
    return {{"HOME", home().string()},
            {"CVN_CACHE_ROOT", (temp_.path() / "cache").string()},
            {"CV_CORVELLE", "1"},
            {"CV_TEXT_PROVIDER", "ollama"},
            {"OLLAMA_URL", provider_.url()},
            {"GIT_AUTHOR_NAME", "t"},
            {"GIT_AUTHOR_EMAIL", "t@x"},
            {"GIT_COMMITTER_NAME", "t"},
            {"GIT_COMMITTER_EMAIL", "t@x"},
            {"GIT_CONFIG_NOSYSTEM", "1"}};
  }

  base::ProcessOutput qv(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
                         std::optional<std::string> input = std::nullopt, const fs::path& at = {}) {
    auto environment = env();
    for (auto& [k, v] : extra) environment[k] = v;
    args.insert(args.begin(), "qv");
    return testing_support::run_cvn({.args = std::move(args),
                                     .cwd = at.empty() ? repo() : at,
                                     .env = environment,
                                     .unset_env = {"COLUMNS", "PAGER", "CV_CORVELLE_MARKERS", "TMUX"},
                                     .stdin_data = input ? input : std::optional<std::string>("")});
  }

  std::vector<books::Corvelle> stored(const fs::path& at = {}) const {
    return books::load_books(at.empty() ? repo() : at);
  }
  books::Corvelle only_book(const std::string& id) const {
    auto text = base::read_file(repo() / ".corvelle" / (id + ".json"));
    EXPECT_TRUE(text.has_value()) << id;
    auto book = books::Corvelle::from_json_str(text.value_or(""));
    EXPECT_TRUE(book.has_value());
    return book.value_or(books::Corvelle{});
  }

 private:
  testing_support::TempDir temp_;
  testing_support::FakeHttpServer provider_;
};

}  // namespace books_testing

// A small project in a git repository, indexed for real into a graph in the
// test's own cache, and the built cvn run on it with that cache and a
// temporary HOME, as a user would run it.
#pragma once

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "index/auto_index.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace report_testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& file) { return base::read_file(file).value_or("<missing>"); }

inline constexpr std::string_view kCompose =
    "services:\n  web:\n    depends_on:\n      - db\n  db:\n    image: postgres\n";
inline constexpr std::string_view kMigration =
    "CREATE TABLE users (id SERIAL PRIMARY KEY, email VARCHAR(255) NOT NULL);\n"
    "CREATE TABLE posts (id INTEGER PRIMARY KEY, user_id INTEGER REFERENCES users(id), body TEXT);\n";

class IndexedProject : public ::testing::Test {
 protected:
  fs::path project() const { return dir_.path() / "shop"; }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir_.path() / "home").string()},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"XDG_CACHE_HOME", (dir_.path() / "xdg").string()}};
  }
  void SetUp() override {
    write("api/server.py", "def tool_search(q):\n    return helper(q)\n\n\ndef helper(q):\n    return q\n");
    write("api/routes.py",
          "from flask import Flask\n\napp = Flask(__name__)\n\n\n@app.route(\"/users\")\ndef list_users():\n"
          "    return helper(1)\n");
    write("web/pages/index.tsx", "export default () => <a href=\"/about\">about</a>;\n");
    write("web/pages/about.tsx", "export default () => <a href=\"/\">home</a>;\n");
    write("docker-compose.yml", std::string(kCompose));
    write("db/migrations/001_init.sql", std::string(kMigration));
    write_more();
    git({"init", "-q"});
    git({"add", "."});
    git({"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "init"});
    index(project());
  }
  void write(const std::string& relative, const std::string& content) const {
    ASSERT_TRUE(base::write_file_atomically(project() / relative, content));
  }
  // Hooks for a fixture that wants more files before the index run.
  virtual void write_more() const {}
  void git(std::vector<std::string> args) const {
    args.insert(args.begin(), {"git", "-C", project().string()});
    ASSERT_TRUE(base::run_process({.argv = args})->success());
  }
  std::string short_head() const {
    auto output = base::run_process({.argv = {"git", "-C", project().string(), "rev-parse", "--short", "HEAD"}});
    return std::string(base::trim(output->stdout_text));
  }
  // Indexes in this process with the same cache the child processes use.
  void index(const fs::path& root) const {
    for (const auto& [name, value] : env()) process_env_.set(name, value);
    auto graph = backend::Backend::connect("datalog", root, backend::WatchConfig{.root = root});
    ASSERT_TRUE(graph) << graph.error().message();
    ::testing::internal::CaptureStderr();
    auto written = backend::auto_index(*graph, backend::WatchConfig{.root = root});
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written) << written.error().message();
  }
  base::ProcessOutput cvn(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) const {
    auto all = env();
    all.insert(extra.begin(), extra.end());
    return testing_support::run_cvn({.args = std::move(args), .cwd = project(), .env = all,
                                     .unset_env = {"CVN_API_BASE", "CV_AI_DIAGRAMS", "CV_DIAGRAMS_UPLOAD"}});
  }

  // Put back after the test: a later test of the process would otherwise
  // make its stores under this test's removed folder.
  mutable testing_support::ScopedEnv process_env_;
  testing_support::TempDir dir_;
};

}  // namespace report_testing

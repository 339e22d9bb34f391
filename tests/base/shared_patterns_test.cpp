#include "base/shared_patterns.h"

#include <stdlib.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

void git(const TempDir& dir, std::vector<std::string> args) {
  std::vector<std::string> argv{"git", "-c", "user.name=t", "-c", "user.email=t@example.com"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = base::run_process({.argv = argv, .cwd = dir.path()});
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error().one_line());
}

TEST(RouteDecoratorPattern, MatchesEveryQuoteKind) {
  const auto& pattern = base::route_decorator_pattern();
  ASSERT_TRUE(pattern);
  struct Case {
    std::string_view source;
    std::string_view path;
    std::string_view rest;
  };
  for (const Case& c : {Case{R"(@app.route("/users", methods=["GET"]))", "/users", R"(, methods=["GET"])"},
                        Case{"@bp.route('/items/<id>')", "/items/<id>", ""},
                        Case{"@api.route( `/tick` ,methods = [ 'POST' ] )", "/tick", " ,methods = [ 'POST' ] "},
                        Case{R"(@app.route("/mixed', methods=['PUT']))", "/mixed", R"(, methods=['PUT'])"}}) {
    auto m = pattern->find(c.source);
    ASSERT_TRUE(m) << c.source;
    EXPECT_EQ(m->group(1), c.path) << c.source;
    EXPECT_EQ(m->group(2), c.rest) << c.source;
  }
  EXPECT_FALSE(pattern->is_match("app.route('/x')"));
  EXPECT_FALSE(pattern->is_match("@app.get('/x')"));
}

TEST(RouteMethodsPattern, FindsTheListAndEachMethodName) {
  const auto& methods = base::route_methods_pattern();
  const auto& names = base::method_name_pattern();
  ASSERT_TRUE(methods && names);
  auto list = methods->find(R"(, methods = ["GET", 'post' ,"Delete"])");
  ASSERT_TRUE(list);
  std::vector<std::string> found;
  for (const auto& m : names->find_all(list->group(1))) found.emplace_back(m.text());
  EXPECT_EQ(found, (std::vector<std::string>{"GET", "post", "Delete"}));
  EXPECT_FALSE(methods->is_match("methods=GET"));
  EXPECT_EQ(&base::route_methods_pattern(), &methods) << "built once and shared";
}

TEST(OptionDefaultTexts, AreFormattedFromTheirNumbers) {
  const auto& texts = base::option_default_texts();
  EXPECT_EQ(texts.zero, "0");
  EXPECT_EQ(texts.four, "4");
  EXPECT_EQ(texts.five, "5");
  EXPECT_EQ(texts.nine_tenths, "0.9");
}

TEST(ProjectProbes, InAGitRepositoryWithACommit) {
  TempDir dir;
  git(dir, {"init", "-q"});
  dir.write("a.txt", "x");
  git(dir, {"add", "a.txt"});
  git(dir, {"commit", "-q", "-m", "first"});
  auto head = base::run_process({.argv = {"git", "rev-parse", "--short", "HEAD"}, .cwd = dir.path()});
  ASSERT_TRUE(head);

  base::ProjectProbes probes;
  EXPECT_EQ(probes.head_short_hash(dir.path()) + "\n", head->stdout_text);
  EXPECT_TRUE(probes.is_git_repository(dir.path()));
  EXPECT_FALSE(probes.has_typed_source_files(dir.path()));
}

TEST(ProjectProbes, OutsideARepository) {
  TempDir dir;
  base::ProjectProbes probes;
  EXPECT_EQ(probes.head_short_hash(dir.path()), "");
  EXPECT_FALSE(probes.is_git_repository(dir.path()));
}

TEST(ProjectProbes, RepositoryWithoutCommitsHasNoHeadHash) {
  TempDir dir;
  git(dir, {"init", "-q"});
  base::ProjectProbes probes;
  EXPECT_EQ(probes.head_short_hash(dir.path()), "");
  EXPECT_TRUE(probes.is_git_repository(dir.path()));
}

// The languages whose written types code_type_usages reads, each alone;
// files that write no types (JavaScript, Ruby) are none.
TEST(ProjectProbes, TypedSourcesFoundThroughOneFileOfAnyTypedLanguage) {
  for (const char* file : {"web/App.tsx", "pkg/main.py", "lib/calc.c", "src/shape.cpp", "include/a.hpp"}) {
    TempDir dir;
    dir.write(file, "x\n");
    dir.write("app.js", "let x = 1;\n");
    base::ProjectProbes probes;
    EXPECT_TRUE(probes.has_typed_source_files(dir.path())) << file;
  }
  TempDir untyped;
  untyped.write("app.js", "let x = 1;\n");
  untyped.write("tool.rb", "puts 1\n");
  base::ProjectProbes probes;
  EXPECT_FALSE(probes.has_typed_source_files(untyped.path()));
}

TEST(ProjectProbes, EachAnswerIsKeptForTheOwnersLife) {
  TempDir repo;
  git(repo, {"init", "-q"});
  TempDir plain;
  plain.write("x.ts", "let x = 1;\n");
  base::ProjectProbes probes;
  EXPECT_TRUE(probes.is_git_repository(repo.path()));
  EXPECT_FALSE(probes.has_typed_source_files(repo.path()));
  // Later reads ignore the folder they pass.
  EXPECT_TRUE(probes.is_git_repository(plain.path()));
  EXPECT_FALSE(probes.has_typed_source_files(plain.path()));
  // A new owner asks again.
  base::ProjectProbes fresh;
  EXPECT_TRUE(fresh.has_typed_source_files(plain.path()));
}

TEST(ProjectProbes, ToolsThatCannotStartGiveTheEmptyAnswers) {
  TempDir dir;
  dir.write("x.ts", "let x = 1;\n");
  std::string saved_path = ::getenv("PATH");
  ::setenv("PATH", dir.path().c_str(), 1);  // neither git nor rg is found
  base::ProjectProbes probes;
  bool has_typed_sources = probes.has_typed_source_files(dir.path());
  bool is_repository = probes.is_git_repository(dir.path());
  std::string head = probes.head_short_hash(dir.path());
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_FALSE(has_typed_sources);
  EXPECT_FALSE(is_repository);
  EXPECT_EQ(head, "");
}

TEST(ProjectProbes, ConcurrentFirstReadsAgree) {
  TempDir dir;
  git(dir, {"init", "-q"});
  base::ProjectProbes probes;
  std::vector<std::thread> threads;
  std::atomic<int> yes{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { yes += probes.is_git_repository(dir.path()) ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(yes.load(), 8);
}

}  // namespace

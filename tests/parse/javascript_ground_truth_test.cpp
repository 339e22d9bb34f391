// The JavaScript walker against an independent parser: every named function
// esprima finds in real CommonJS packages (express, its router and the
// packages around it, installed from the npm lock file) is an entity of the
// walker with the same name and line, and the walker records no function
// esprima does not see.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "parse/call_rules.h"
#include "parse_test_support.h"
#include "support/npm_clients.h"

namespace {

namespace fs = std::filesystem;
using Function = std::tuple<std::string, std::string, std::uint64_t>;  // file, name, one-based line

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(JavaScriptGroundTruth, EveryFunctionEsprimaFindsInCommonJsPackagesIsAnEntity) {
  const char* const packages[] = {"express", "router", "body-parser", "debug", "send", "finalhandler", "serve-static"};
  if (auto missing = testing_support::missing_npm_packages({"esprima", "express", "router"})) GTEST_SKIP() << *missing;
  std::vector<std::string> files;
  for (const char* package : packages) {
    const fs::path folder = testing_support::npm_folder() / "node_modules" / package;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->is_directory() && it->path().filename() == "node_modules") it.disable_recursion_pending();
      else if (it->is_regular_file() && it->path().extension() == ".js") files.push_back(it->path().string());
    }
  }
  std::vector<std::string> args{testing_support::npm_folder().string()};
  args.insert(args.end(), files.begin(), files.end());
  auto run = testing_support::run_node(fs::path(CVN_SOURCE_DIR) / "tests/parse/javascript_function_truth.js", args);
  ASSERT_TRUE(run && run->success()) << (run ? run->stderr_text : run.error().one_line());

  std::set<Function> truth;
  std::set<std::string> read_files;
  std::istringstream lines(run->stdout_text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string file, name, number;
    std::getline(cells, file, '\t');
    std::getline(cells, name, '\t');
    std::getline(cells, number);
    truth.emplace(file, name, std::stoull(number));
    read_files.insert(file);
  }
  // esprima reads no syntax past ES2017: most, not all, of the files.
  ASSERT_GE(truth.size(), 100u) << run->stderr_text;

  std::set<Function> walked;
  for (const std::string& file : read_files) {
    auto parsed = parse_testing::parse_ok(file, read_text(file));
    for (const auto& e : parsed.entities)
      // (A function's second name, `req.get = req.header = function
      // header`, is no function of its own.)
      if ((e.kind == parser::NodeKind::Function || e.kind == parser::NodeKind::Method) &&
          (!e.signature || parser::alias_target(e.name, *e.signature).empty()))
        walked.emplace(file, e.name, e.start_line + 1);
  }
  std::vector<Function> missing, extra;
  std::set_difference(truth.begin(), truth.end(), walked.begin(), walked.end(), std::back_inserter(missing));
  std::set_difference(walked.begin(), walked.end(), truth.begin(), truth.end(), std::back_inserter(extra));
  auto show = [](const std::vector<Function>& list) {
    std::string out;
    for (const auto& [file, name, line] : list) out += file + ":" + std::to_string(line) + " " + name + "\n";
    return out;
  };
  EXPECT_TRUE(missing.empty()) << "esprima finds, the walker does not:\n" << show(missing);
  EXPECT_TRUE(extra.empty()) << "the walker records, esprima does not:\n" << show(extra);
}

}  // namespace

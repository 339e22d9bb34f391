// A class that extends a class of another file is tied to that base by its
// own file's job, each time its file is written: an agent that asks for
// the class's hierarchy right after its edit sees the base. The idle
// relinking, which used to be the only thing that tied it, is held off
// here for longer than the test runs. Both roads are covered: a base found
// through the heir's imports (Python) and one found by name (Java).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "index/watch_fixture.h"

namespace {

using watch_testing::eventually;
using watch_testing::WatchedProject;

// Whether the graph holds `heir` EXTENDS the class `base` of `base_file`.
bool extends_in(const backend::Backend& backend, const std::string& heir, const std::string& base,
                const std::string& base_file) {
  std::map<std::string, std::pair<std::string, std::string>> named;  // id -> name, file
  if (auto nodes = backend.all_nodes())
    for (const auto& node : *nodes) named[node.id] = {node.name, node.file_path};
  if (auto edges = backend.all_edges())
    for (const auto& edge : *edges) {
      if (edge.relation != "EXTENDS") continue;
      auto source = named.find(edge.source);
      auto target = named.find(edge.target);
      if (source != named.end() && target != named.end() && source->second.first == heir &&
          target->second == std::pair(base, base_file))
        return true;
    }
  return false;
}

bool names_in(const backend::Backend& backend, const std::string& name) {
  if (auto nodes = backend.all_nodes())
    for (const auto& node : *nodes)
      if (node.name == name) return true;
  return false;
}

TEST(WatchHeirLinks, AWrittenHeirIsTiedToItsBaseByItsOwnJob) {
  const struct {
    const char* base_file;
    const char* base_text;
    const char* heir_file;
    const char* heir_text;
    const char* rewritten;
  } cases[] = {
      {"base.py", "class Base:\n    def run(self):\n        return 1\n", "heir.py",
       "from base import Base\n\n\nclass Child(Base):\n    pass\n",
       "from base import Base\n\n\nclass Child(Base):\n    def more(self):\n        return 2\n"},
      {"Base.java", "public class Base {\n  int run() { return 1; }\n}\n", "Child.java",
       "public class Child extends Base {\n}\n", "public class Child extends Base {\n  int more() { return 2; }\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heir_file);
    WatchedProject project;
    project.write(c.base_file, c.base_text);
    // No idle relinking while the test runs.
    project.start(20, {.check_period = std::chrono::minutes(10)});
    ASSERT_TRUE(eventually([&] { return project.has_file(std::string("./") + c.base_file); }));
    const std::string base_file = std::string("./") + c.base_file;

    project.write(c.heir_file, c.heir_text);
    EXPECT_TRUE(eventually([&] { return extends_in(project.backend(), "Child", "Base", base_file); }));

    // Written again: its write replaces the link with a placeholder, which
    // the same job ties again.
    project.write(c.heir_file, c.rewritten);
    EXPECT_TRUE(eventually([&] {
      return names_in(project.backend(), "more") && extends_in(project.backend(), "Child", "Base", base_file);
    }));
  }
}

}  // namespace

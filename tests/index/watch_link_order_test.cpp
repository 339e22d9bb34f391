// The watcher writes a fresh tree file by file and links each file's calls
// as it goes; where a call ends must not hang on the order the files came
// in. The fixture is the kernel's shape: a header holds a `static inline`
// fallback of a function that a source defines, and that source reaches
// the header only through a header of its own folder. The definition is
// the target wherever the source is built against the fallback's header,
// so once every file is in, the call ends there whichever file came last,
// as it does in a clean index of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "index/graph_rows.h"
#include "index/watch_fixture.h"

namespace {

using watch_testing::eventually;
using watch_testing::WatchedProject;

using Tree = std::map<std::string, std::string>;

const std::string kCaller = "#include \"../include/cputime.h\"\n\nvoid account(int x)\n{\n\ttask_cputime(x);\n}\n";
const std::string kFallback =
    "#ifdef CONFIG_GEN\nextern int task_cputime(int x);\n#else\nstatic inline int task_cputime(int x)\n{\n"
    "\treturn 0;\n}\n#endif\n";
const std::string kDefinition = "int task_cputime(int x)\n{\n\treturn x;\n}\n";

// The source sees the header through a header of its folder; or, as the
// kernel's scheduler is built, through the source that includes it and
// the others of its folder.
const std::vector<Tree> kTrees = {
    {{"kernel/caller.c", kCaller},
     {"include/cputime.h", kFallback},
     {"kernel/sched/cputime.c", "#include \"sched.h\"\n\n" + kDefinition},
     {"kernel/sched/sched.h", "#include \"../../include/cputime.h\"\n"}},
    {{"kernel/caller.c", kCaller},
     {"include/cputime.h", kFallback},
     {"kernel/sched/cputime.c", kDefinition},
     {"kernel/sched/build_utility.c", "#include \"../../include/cputime.h\"\n\n#include \"cputime.c\"\n"}},
};

// The files of the targets that `account`'s calls end at.
std::vector<std::string> target_files(const backend::Backend& backend) {
  std::map<std::string, std::string> file_of;
  std::string caller;
  if (auto nodes = backend.all_nodes())
    for (const auto& node : *nodes) {
      file_of[node.id] = node.file_path;
      if (node.name == "account") caller = node.id;
    }
  std::vector<std::string> files;
  if (auto edges = backend.all_edges())
    for (const auto& edge : *edges)
      if (edge.relation == "CALLS" && edge.source == caller && file_of.contains(edge.target))
        files.push_back(file_of[edge.target]);
  return files;
}

TEST(WatchLinkOrder, ACallEndsWhereACleanIndexLinksItWhicheverFileCameLast) {
  for (const Tree& files : kTrees)
    for (const auto& [last, text] : files) {
      SCOPED_TRACE("written last: " + last + " of the tree with " + std::prev(files.end())->first);
      WatchedProject project;
      for (const auto& [path, other] : files)
        if (path != last) project.write(path, other);
      project.start();
      // The first files in, and the call linked by what they hold, before
      // the last one comes. (Without the definition the call has no
      // target: the header's inline stands in for the function it
      // declares, which no file of the project defines yet.)
      ASSERT_TRUE(eventually([&] {
        for (const auto& [path, other] : files)
          if (path != last && !project.has_file("./" + path)) return false;
        return last == "kernel/caller.c" || last == "kernel/sched/cputime.c" ||
               !target_files(project.backend()).empty();
      }));
      project.write(last, text);
      EXPECT_TRUE(eventually([&] {
        return target_files(project.backend()) == std::vector<std::string>{"./kernel/sched/cputime.c"};
      })) << (target_files(project.backend()).empty() ? "no link" : target_files(project.backend()).front());
    }
}

// A header's inline calls an inline of a header it does not include, which
// the header including them both brings in first (`linux/atomic.h`, the
// arch's atomics, then the instrumented ones that call them). When that
// includer's includes change, the inline's call follows, as a clean index
// of the same files links it.
// How the watched graph differs from a clean index of the files as they
// are, once it stops differing or a minute has gone; the clean rows.
testing_support::GraphRows settled_like_a_clean_index(WatchedProject& project, const std::string& step) {
  SCOPED_TRACE(step);
  const testing_support::GraphRows want =
      testing_support::clean_index_of(project.root(), project.root().parent_path() / ("clean-" + step));
  std::string differing;
  EXPECT_TRUE(eventually(
      [&] {
        differing = testing_support::differences(testing_support::rows_of(project.backend()), want);
        return differing.empty();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << differing;
  return want;
}

bool calls_between(const testing_support::GraphRows& rows, std::string_view caller, std::string_view callee) {
  return std::ranges::any_of(rows.edges, [&](const auto& edge) {
    return std::get<2>(edge) == "CALLS" && std::get<0>(edge).ends_with(caller) && std::get<1>(edge).ends_with(callee);
  });
}

TEST(WatchLinkOrder, AHeadersCallFollowsTheIncludesOfTheHeaderIncludingIt) {
  WatchedProject project;
  project.write("include/arch_atomic.h", "static inline int arch_or(int x)\n{\n\treturn x;\n}\n");
  project.write("include/instrumented.h", "static inline int atomic_or(int x)\n{\n\treturn arch_or(x);\n}\n");
  project.write("include/atomic.h", "#include \"instrumented.h\"\n");
  project.write("kernel/user.c", "#include \"../include/atomic.h\"\n\nint use(int x)\n{\n\treturn atomic_or(x);\n}\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 4; }));
  EXPECT_FALSE(calls_between(settled_like_a_clean_index(project, "apart"), "atomic_or", "arch_or"));
  project.write("include/atomic.h", "#include \"arch_atomic.h\"\n#include \"instrumented.h\"\n");
  EXPECT_TRUE(calls_between(settled_like_a_clean_index(project, "beside"), "atomic_or", "arch_or"));
  project.write("include/atomic.h", "#include \"instrumented.h\"\n");
  EXPECT_FALSE(calls_between(settled_like_a_clean_index(project, "apart again"), "atomic_or", "arch_or"));
}

// A driver's header that includes nothing sees what the sources of its
// folder include before it; when such a source's includes change, the
// header's calls follow.
TEST(WatchLinkOrder, AHeadersCallFollowsTheIncludesOfASourceOfItsFolder) {
  WatchedProject project;
  project.write("include/linux/atomic.h", "static inline int atomic_read(const int *v)\n{\n\treturn *v;\n}\n");
  project.write("drivers/bc/writeback.h", "static inline int dirty(const int *d)\n{\n\treturn atomic_read(d);\n}\n");
  project.write("drivers/bc/super.c", "#include \"writeback.h\"\n\nint f(int *d)\n{\n\treturn dirty(d);\n}\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 3; }));
  EXPECT_FALSE(calls_between(settled_like_a_clean_index(project, "unseen"), "dirty", "atomic_read"));
  project.write("drivers/bc/super.c",
                "#include <linux/atomic.h>\n#include \"writeback.h\"\n\nint f(int *d)\n{\n\treturn dirty(d);\n}\n");
  EXPECT_TRUE(calls_between(settled_like_a_clean_index(project, "seen"), "dirty", "atomic_read"));
}

// A C inline defined twice in its header, for 64-bit builds and the others, carries
// its line in its id: a line put above it brings it back under a new id.
// A caller in a source including the header follows it there, as a clean
// index links it, though the edit's first commit leaves the callers of
// its name to the rest of the write.
TEST(WatchLinkOrder, ACallFollowsAnInlineDefinedTwiceWhoseLineMoved) {
  WatchedProject project;
  const std::string twins =
      "#ifdef CONFIG_64BIT\nstatic inline int log_level(int x)\n{\n\treturn x;\n}\n#else\nstatic inline int log_level(int x)\n{\n"
      "\treturn 0;\n}\n#endif\n";
  project.write("drivers/log/log.h", twins);
  project.write("drivers/log/user.c", "#include \"log.h\"\n\nint use(int x)\n{\n\treturn log_level(x);\n}\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 2; }));
  const auto twin_called = [](const testing_support::GraphRows& rows) {
    std::string target;
    for (const auto& edge : rows.edges)
      if (std::get<2>(edge) == "CALLS" && std::get<0>(edge).ends_with("function_use") &&
          std::get<1>(edge).find("function_log_level__l") != std::string::npos)
        target = std::get<1>(edge);
    return target;
  };
  const std::string before = twin_called(settled_like_a_clean_index(project, "as written"));
  ASSERT_FALSE(before.empty()) << "the call is linked to one of the twins";
  project.write("drivers/log/log.h", "static inline int probe(void) { return 1; }\n" + twins);
  const std::string after = twin_called(settled_like_a_clean_index(project, "a line above"));
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, before) << "the twin came back under the id of its new line";
}

}  // namespace

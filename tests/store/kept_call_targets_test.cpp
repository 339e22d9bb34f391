// The called names' nodes that runs over files just written keep between
// them (KeptCandidates): after each change of what a name can end at, the
// caller's calls relink exactly as a fresh store of the same files links
// them, whether the store noted the write itself, only the journal named
// the file, or the journal could not say what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "store/kept_candidates.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

// The node writes of a process as the watcher journals them.
struct FakeJournal {
  std::uint64_t generation = 0;
  // Each move's files; none: a move that names nothing.
  std::map<std::uint64_t, std::optional<std::set<std::string>>> moves;

  void note(std::optional<std::set<std::string>> files) { moves[++generation] = std::move(files); }

  WrittenFilesJournal hooks() {
    return {.node_generation = [this] { return generation; },
            .files_written_since = [this](std::uint64_t since) -> std::optional<std::set<std::string>> {
              std::set<std::string> files;
              for (auto at = moves.upper_bound(since); at != moves.end(); ++at) {
                if (!at->second) return std::nullopt;
                files.insert(at->second->begin(), at->second->end());
              }
              return files;
            }};
  }
};

graph::FileGraph graph_of(const std::string& path, const std::string& source) {
  auto parsed = parser::parse_source_file(path, source);
  EXPECT_TRUE(parsed) << path;
  return graph::build_file_graph(*parsed);
}

// The store's CALLS edges, one "source -> target @line" each, sorted.
std::vector<std::string> described(const std::vector<CallEdge>& edges) {
  std::vector<std::string> out;
  for (const CallEdge& edge : edges)
    out.push_back(edge.source + " -> " + edge.target + " @" + std::to_string(edge.call_line) + " " + edge.later_lines);
  return out;
}

std::vector<CallEdge> sorted_call_edges(DatalogStore& store) {
  auto edges = store.call_edges();
  EXPECT_TRUE(edges) << edges.error().message();
  std::vector<CallEdge> out = edges ? *edges : std::vector<CallEdge>{};
  std::sort(out.begin(), out.end(),
            [](const CallEdge& a, const CallEdge& b) { return std::tie(a.source, a.target) < std::tie(b.source, b.target); });
  return out;
}

// How a step's file reaches the store.
enum class Write {
  Noted,          // the store's own write of the file, which the store notes
  JournalOnly,    // a write the store does not note; the journal names the file
  JournalUnsure,  // the same, and the journal names nothing
  Removed,        // the file removed through the store
};

struct Step {
  const char* what;
  std::string path;
  std::string source;
  Write write;
  std::string target_file;  // where the caller's call of `helper` ends after it; empty: nowhere
};

TEST(KeptCallTargets, CallsRelinkAsAFreshStoreLinksThemWhateverTheDefinitionsDidBetweenEdits) {
  testing_support::TempDir dir;
  auto live = DatalogStore::open(dir.path() / "live.datalog");
  ASSERT_TRUE(live);
  FakeJournal journal;
  DatalogStore::CallResolutionHooks hooks;
  hooks.written_files = journal.hooks();

  // What the project holds now, to index afresh after each step.
  std::map<std::string, std::string> files = {
      {"./lib/a.c", "int helper(int n) { return n; }\n"},
      {"./lib/b.c", "int other(int n) { return n * 2; }\n"},
  };
  int caller_version = 0;
  // The edit of the caller the linker runs for, then its run over that file.
  auto edit_caller_and_link = [&] {
    ++caller_version;
    files["./app/main.c"] = std::string(caller_version, '\n') + "#include \"main.h\"\n" +
                            "int run(void) { return helper(1) + other(2); }\nint again(void) { return helper(3); }\n";
    ASSERT_TRUE(live->replace_file_graph(graph_of("./app/main.c", files["./app/main.c"])));
    journal.note(std::set<std::string>{"./app/main.c"});
    auto linked = live->resolve_calls_in_files({"./app/main.c"}, hooks);
    ASSERT_TRUE(linked) << linked.error().message();
  };
  for (const auto& [path, source] : files) ASSERT_TRUE(live->replace_file_graph(graph_of(path, source)));
  // With the counters the includes kept between runs are labelled by, as
  // a store on disk keeps them.
  ASSERT_TRUE(live->keep_counts());
  ASSERT_TRUE(live->headers_label().has_value() && live->headers_label()->has_value()) << "no counters kept";
  ASSERT_NO_FATAL_FAILURE(edit_caller_and_link());

  const Step steps[] = {
      {"a nearer definition added", "./app/near.c", "int helper(int n) { return n + 1; }\n", Write::Noted,
       "./app/near.c"},
      {"the nearer definition removed", "./app/near.c", "", Write::Removed, "./lib/a.c"},
      {"the definition moved to another file", "./lib/a.c", "int unrelated(int n) { return n; }\n", Write::Noted,
       ""},
      {"and defined again in the other", "./lib/b.c",
       "int other(int n) { return n * 2; }\nint helper(int n) { return n - 1; }\n", Write::Noted, "./lib/b.c"},
      {"a nearer one named by the journal alone", "./app/extra.c", "int helper(int n) { return 0; }\n",
       Write::JournalOnly, "./app/extra.c"},
      {"it made static, the journal unsure", "./app/extra.c", "static int helper(int n) { return 0; }\n",
       Write::JournalUnsure, "./lib/b.c"},
      // What the header's FILE node says (its macros) is kept too.
      {"a header the caller includes", "./app/main.h", "int unrelated_global;\n", Write::Noted, "./lib/b.c"},
      {"a macro of the name put in it", "./app/main.h", "int unrelated_global;\n#define helper(n) (n)\n",
       Write::Noted, ""},
      {"the macro taken out again", "./app/main.h", "int unrelated_global;\n", Write::Noted, "./lib/b.c"},
      {"and put back, the journal alone naming the header", "./app/main.h",
       "int unrelated_global;\n#define helper(n) (n)\n", Write::JournalOnly, ""},
      {"the macro gone for good", "./app/main.h", "int unrelated_global;\n", Write::Noted, "./lib/b.c"},
      // What a source beside the caller includes is kept too.
      {"the caller taken in by a source that defines the name static", "./app/extra.c",
       "static int helper(int n) { return 0; }\n#include \"main.c\"\n", Write::Noted, "./app/extra.c"},
      {"and left out of it again", "./app/extra.c", "static int helper(int n) { return 0; }\n", Write::Noted,
       "./lib/b.c"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.write) {
      case Write::Noted:
        ASSERT_TRUE(live->replace_file_graph(graph_of(step.path, step.source)));
        files[step.path] = step.source;
        break;
      case Write::Removed:
        ASSERT_TRUE(live->delete_file(step.path));
        files.erase(step.path);
        break;
      case Write::JournalOnly:
      case Write::JournalUnsure: {
        // Written apart from the store's file writes, as a pass's own
        // statements write rows: what the store itself never notes.
        DatalogStore other_handle = *DatalogStore::open(dir.path() / "live.datalog");
        ASSERT_TRUE(other_handle.replace_file_graph(graph_of(step.path, step.source)));
        files[step.path] = step.source;
        journal.note(step.write == Write::JournalOnly ? std::optional(std::set<std::string>{step.path}) : std::nullopt);
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(edit_caller_and_link());

    testing_support::TempDir fresh_dir;
    auto fresh = DatalogStore::open(fresh_dir.path() / "fresh.datalog");
    ASSERT_TRUE(fresh);
    for (const auto& [path, source] : files) ASSERT_TRUE(fresh->replace_file_graph(graph_of(path, source)));
    ASSERT_TRUE(fresh->resolve_calls());
    const std::vector<CallEdge> want = sorted_call_edges(*fresh);
    EXPECT_EQ(described(sorted_call_edges(*live)), described(want));

    // The step changed what the call ends at, as meant.
    std::set<std::string> helper_targets;
    for (const CallEdge& edge : want)
      if (edge.target.find("helper") != std::string::npos) helper_targets.insert(edge.target);
    if (step.target_file.empty()) {
      EXPECT_TRUE(helper_targets.empty());
    } else {
      ASSERT_EQ(helper_targets.size(), 1u);
      auto target_file = fresh->file_of_node(*helper_targets.begin());
      ASSERT_TRUE(target_file && *target_file);
      EXPECT_EQ(**target_file, step.target_file);
    }
  }
}

// A TypeScript call on an object of an alias of the project's interfaces,
// named like the browser's (`...Observer`), links one way whichever files
// the run read besides its caller's: a fresh index in either order, and
// the caller's file written again and linked alone, give the same edges.
// (The interfaces' names were read only for other files' calls: linked
// alone, the alias passed for the browser's and the call lost its link.)
TEST(KeptCallTargets, ACallOnAnAliasOfInterfacesLinksAloneAsInAWholeRun) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"./src/types.ts",
       "export interface NextObserver<T> {\n  next: (value: T) => void;\n}\n"
       "export interface ErrorObserver<T> {\n  error: (err: any) => void;\n}\n"
       "export type PartialObserver<T> = NextObserver<T> | ErrorObserver<T>;\n"},
      {"./src/Subscriber.ts",
       "import { NextObserver, ErrorObserver } from './types';\nimport { report } from './report';\n"
       "export class Subscriber<T> {\n  next(value: T) {}\n  error(err: any) {\n    report(err);\n  }\n}\n"},
      {"./src/report.ts", "export function report(err: any) {}\n"},
      {"./src/Observable.ts",
       "import { Subscriber } from './Subscriber';\n"
       "export class Observable<T> {\n  subscribe(subscriber: Subscriber<T>) {}\n}\n"},
      {"./src/ajax/types.ts",
       "import { PartialObserver } from '../types';\n"
       "export interface AjaxConfig {\n  progressSubscriber?: PartialObserver<ProgressEvent>;\n}\n"},
      {"./src/ajax/ajax.ts",
       "import { Observable } from '../Observable';\nimport { AjaxConfig } from './types';\n"
       "export function fromAjax(config: AjaxConfig) {\n  const { progressSubscriber } = config;\n"
       "  progressSubscriber?.error?.(1);\n  return new Observable();\n}\n"},
  };
  auto indexed = [&](bool reversed) {
    auto store = DatalogStore::open_in_memory();
    EXPECT_TRUE(store);
    std::vector<std::pair<std::string, std::string>> order = files;
    if (reversed) std::reverse(order.begin(), order.end());
    for (const auto& [path, source] : order) EXPECT_TRUE(store->replace_file_graph(graph_of(path, source)));
    auto linked = store->resolve_calls();
    EXPECT_TRUE(linked) << linked.error().message();
    return std::move(*store);
  };
  DatalogStore store = indexed(false);
  const std::vector<std::string> whole = described(sorted_call_edges(store));
  DatalogStore reversed = indexed(true);
  EXPECT_EQ(described(sorted_call_edges(reversed)), whole);
  // The call links, so the comparisons below are about something.
  EXPECT_TRUE(std::ranges::any_of(whole, [](const std::string& edge) {
    return edge.starts_with("__src_ajax_ajax_ts_function_fromajax -> ") && edge.find("subscriber") != std::string::npos;
  })) << ::testing::PrintToString(whole);

  ASSERT_TRUE(store.replace_file_graph(graph_of("./src/ajax/ajax.ts", files.back().second + "// edited\n")));
  auto relinked = store.resolve_calls_in_files({"./src/ajax/ajax.ts"});
  ASSERT_TRUE(relinked) << relinked.error().message();
  EXPECT_EQ(described(sorted_call_edges(store)), whole);
}

// However many names the runs read, what is kept stays within its bound:
// past it everything goes and the next names are kept afresh.
TEST(KeptCallTargets, WhatIsKeptStaysWithinItsBound) {
  KeptCandidates kept;
  FakeJournal journal;
  auto no_files = [](const std::vector<std::string>&, const std::function<void(call_targets::Node)>&) {
    return base::Status();
  };
  ASSERT_TRUE(kept.bring_up_to_date(journal.hooks(), no_files));
  const std::string signature(4096, 's');
  std::size_t most = 0;
  for (int name = 0; name < 20000; ++name) {
    const std::string key = "name" + std::to_string(name);
    kept.keep(key, {{"id_" + key, key, "./f.c", "FUNCTION", signature}}, kept.read_epoch());
    most = std::max(most, kept.bytes());
  }
  EXPECT_LE(most, KeptCandidates::kMostBytes);
  EXPECT_GT(kept.names(), 0u);
  std::vector<call_targets::Node> out;
  EXPECT_TRUE(kept.take("name19999", out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, "id_name19999");
}

}  // namespace
}  // namespace datalog_store

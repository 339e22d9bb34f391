// `code_memory`: the routing table, the local actions on a namespace under
// a HOME of the test's own, and the cloud actions against a fake service.
#include "tools/memory/memory_tool.h"

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "memory/local_memory.h"
#include "memory/project_namespace.h"
#include "records/date_time.h"
#include "support/file_size_limit.h"
#include "support/fake_http_server.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "tools/memory/memory_state.h"

namespace {

using handlers_memory::MemoryRoute;
using nlohmann::json;
using testing_support::FakeHttpServer;

// Checks the memory tool through the text it answers, first on the local store under the test's
// HOME and then against a fake HTTP service. `run` passes JSON arguments with an unlimited request
// context, and `ok` adds the expectation of success; direct calls to `local_memory` prepare or
// inspect the stored entries without the handler. `space()` is computed from the fixture's root,
// so it goes on naming the first project after a test has changed the state's root. `CloudMemory`
// inherits all this and points the state at its service, whose replies a test registers before the
// call that needs them.
class MemoryTool : public ::testing::Test {
 protected:
  mcp::ToolResult run(const json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    return handlers_memory::code_memory(memory_.state(), arguments, context);
  }
  std::string ok(const json& arguments) {
    auto result = run(arguments);
    EXPECT_TRUE(result) << arguments.dump() << ": " << result.error();
    // After a refusal the test goes on with an empty text, so the checks that follow fail with a
    // message instead of reading a value that is not there.
    return result.value_or("");
  }
  // The project's own namespace, keyed by where the project is.
  std::string space() const { return local_memory::path_namespace(memory_.root()); }
  memory_testing::MemoryState memory_;
};

TEST_F(MemoryTool, RoutingTable) {
  struct Case {
    std::string action;
    bool cloud_argument;
    std::string prefer;  // "" = unset
    bool available;
    std::optional<MemoryRoute> route;  // none: refused
  };
  // A wish for the cloud, by argument or preference, moves a save there if cloud memory is
  // available, and otherwise the save stays local. `related` stays local even when both ask for
  // the cloud. Without cloud memory `kb_files` is refused by the routing itself, while `chat` and
  // an unknown action still go to the cloud side, which words their errors. The preference ignores
  // case but not blanks: "Cloud" counts, " cloud" does not.
  const std::vector<Case> cases = {
      {"save", false, "", true, MemoryRoute::Local},     {"save", true, "", true, MemoryRoute::Cloud},
      {"save", false, "Cloud", true, MemoryRoute::Cloud}, {"save", true, "", false, MemoryRoute::Local},
      {"related", true, "cloud", true, MemoryRoute::Local}, {"gc", true, "", true, MemoryRoute::Cloud},
      {"kb_files", false, "", false, std::nullopt},      {"kb_files", false, "", true, MemoryRoute::Cloud},
      {"chat", false, "", false, MemoryRoute::Cloud},    {"whatever", false, "", false, MemoryRoute::Cloud},
      {"recall", false, " cloud", true, MemoryRoute::Local},
  };
  for (const auto& c : cases) {
    // The preference is read from the environment, so a case without one has to clear what the
    // case before it set.
    if (c.prefer.empty()) {
      memory_.env().unset("CV_MEMOS_PREFER");
    } else {
      memory_.env().set("CV_MEMOS_PREFER", c.prefer);
    }
    auto route = handlers_memory::route_memory_action(c.action, c.cloud_argument, c.available);
    // This has to stop the test on a mismatch, because the route is dereferenced just below.
    ASSERT_EQ(route.has_value(), c.route.has_value()) << c.action;
    if (c.route) {
      EXPECT_EQ(*route, *c.route) << c.action << " prefer=" << c.prefer;
    }
  }
  // The last case left " cloud" in the environment; the handler calls below are meant to run with
  // no preference.
  memory_.env().unset("CV_MEMOS_PREFER");
  EXPECT_EQ(run({{"action", "kb_files"}}).error(),
            "code_memory action 'kb_files' needs cloud memory (set CV_MEMOS_SELF_HOSTED, or CV_MEMOS_KEY and "
            "CV_MEMOS_ENDPOINT). Local-supported actions: save, recall, "
            "browse, list, delete, gc, status, related, todos, complete.");
  // An action no memory knows is called unknown, not a cloud one missing.
  EXPECT_EQ(run({{"action", "bogus"}}).error(),
            "Unknown action: 'bogus'. Actions: save|recall|chat|browse|delete|update|history|task_status|status | KB: "
            "kb_create|kb_upload|kb_files|kb_delete|kb_delete_file (without cloud memory: save, recall, browse, list, "
            "delete, gc, status, related, todos, complete)");
  EXPECT_EQ(run({{"action", "chat"}, {"text", "hi"}}).error(),
            "Cloud memory unavailable: set CV_MEMOS_KEY and CV_MEMOS_ENDPOINT, or CV_MEMOS_SELF_HOSTED or "
            "CV_MEMOS_LOCAL.");
  // An action that is not a string is treated as if it were absent.
  EXPECT_EQ(run({{"action", 1}}).error(), "Missing action");

  // cloud=true with no cloud memory runs on the local store, as before, but
  // says so: the answer used to read like a save the other machines see.
  const std::string note =
      "\n\n(cloud=true was asked, but cloud memory is not configured: this used the local store of this machine "
      "only. Set CV_MEMOS_SELF_HOSTED, or CV_MEMOS_KEY and CV_MEMOS_ENDPOINT, for memory shared across machines.)";
  const std::string saved = ok({{"action", "save"}, {"cloud", true}, {"text", "shared decision"}, {"category", "decision"}});
  EXPECT_TRUE(saved.starts_with("Memorized [")) << saved;
  EXPECT_TRUE(saved.ends_with(note)) << saved;
  const std::string recalled = ok({{"action", "recall"}, {"cloud", true}, {"text", "shared decision"}});
  EXPECT_NE(recalled.find("shared decision"), std::string::npos) << recalled;
  EXPECT_TRUE(recalled.ends_with(note)) << recalled;
  // The note depends on the argument, not on the missing configuration: the same recall without
  // cloud=true has no such ending. `related` has none either, since it is local whatever is asked.
  EXPECT_EQ(ok({{"action", "recall"}, {"text", "shared decision"}}).find("cloud=true"), std::string::npos);
  EXPECT_EQ(run({{"action", "related"}, {"cloud", true}, {"text", "x"}}).value_or("").find("cloud=true"), std::string::npos);
}

TEST_F(MemoryTool, FreshNamespaceAnswers) {
  EXPECT_EQ(ok({{"action", "list"}}), "Memory page 1 is empty (total 0 entries).");
  // A recall without text is no error; on an empty namespace it answers with a hint on how to
  // save.
  EXPECT_EQ(ok({{"action", "recall"}}),
            "No memories yet for project '" + space() + "'.\nUse code_memory(action=\"save\", text=\"…\") first.");
  EXPECT_EQ(ok({{"action", "todos"}}),
            "No open todos for project '" + space() + "'.\nCapture one with code_memory(action=\"save\", text=\"…\", "
            "category=\"todo\").(Complete: code_memory(action=\"complete\", memory_ids=[\"#1\", …]).)\n");
  EXPECT_NE(ok({{"action", "status"}}).find("Entries:  0\n"), std::string::npos);
  EXPECT_EQ(run({{"action", "save"}}).error(), "Missing text to save");
  for (const char* blank : {"", " \n\t"})  // nothing to recall: refused, nothing stored
    EXPECT_EQ(run({{"action", "save"}, {"text", blank}}).error(), "Missing text to save");
  // Repeats the count from before the refused saves, to show that neither the missing text nor the
  // blank ones left an entry.
  EXPECT_NE(ok({{"action", "status"}}).find("Entries:  0\n"), std::string::npos);
  // The set of categories is closed, and an unknown name is refused with the whole list instead of
  // being stored as it is.
  EXPECT_EQ(run({{"action", "save"}, {"text", "x"}, {"category", "misc"}}).error(),
            "unknown category 'misc' — pick one of: todo, followup, debug, decision, question, gotcha, session, "
            "feedback, project, reference");
  EXPECT_EQ(run({{"action", "delete"}}).error(), "delete requires memory_ids: [\"mem_…\", …]");
}

TEST_F(MemoryTool, SaveListAliasesDeleteAndTodos) {
  const std::string first = ok({{"action", "save"}, {"text", "first note"}, {"category", " Todo "}, {"tags", {"a", 3}}});
  EXPECT_TRUE(first.starts_with("Memorized [mem_")) << first;
  // The first save with a graph links the whole namespace, itself included,
  // but counts as prior only what was there before it: here nothing.
  EXPECT_TRUE(first.ends_with("]: \"first note\" (project: " + space() + ", total: 1) [category: todo]")) << first;
  // An empty category is allowed, unlike an unknown one, and is stored as empty.
  ok({{"action", "save"}, {"text", "second note"}, {"category", ""}});
  ok({{"action", "save"}, {"text", "third note"}, {"category", "decision"}});
  auto entries = *local_memory::load_entries(space());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].status, "open");
  EXPECT_EQ(entries[0].tags, std::vector<std::string>{"a"});
  EXPECT_EQ(entries[1].category, "");

  const std::string recalled = ok({{"action", "recall"}});
  // An empty query ranks by position: the newest first.
  EXPECT_NE(recalled.find("#1 [2.000] " + entries[2].id + " — third note\n"), std::string::npos) << recalled;
  // The numbers of this recall are what the next `delete` resolves: #1 is the third note, #2 the
  // second and #3 the first. So "#2" and "last" remove the second and the first, and the third
  // stays. Taken in file order, "last" would have removed the third.
  EXPECT_TRUE(recalled.ends_with("as memory_ids to delete without copying IDs.)\n"));
  // An id that matches nothing is named, as `complete` names it.
  EXPECT_EQ(ok({{"action", "delete"}, {"memory_ids", {"#2", "last", "#7"}}}),
            "Removed 2 entrie(s) (was 3, now 1)\nUnknown id(s): #7");
  // An unknown id given twice is named once, and the call still succeeds with nothing removed.
  EXPECT_EQ(ok({{"action", "delete"}, {"memory_ids", {"mem_none", "mem_none"}}}),
            "Removed 0 entrie(s) (was 1, now 1)\nUnknown id(s): mem_none");
  entries = *local_memory::load_entries(space());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "third note");

  ok({{"action", "save"}, {"text", "do it"}, {"category", "todo"}});
  const std::string todos = ok({{"action", "todos"}});
  EXPECT_TRUE(todos.starts_with("1 todo(s) for project " + space() + ":\n\n#1 [ ] mem_")) << todos;
  EXPECT_EQ(ok({{"action", "complete"}, {"memory_ids", {"#1", entries[0].id, "mem_none"}}}),
            "Completed 1 todo(s).\nSkipped 1 non-todo entrie(s): " + entries[0].id + "\nUnknown id(s): mem_none");
  EXPECT_EQ(ok({{"action", "complete"}, {"memory_ids", {"last"}}}), "Completed 0 todo(s).");
}

// Entries saved before the project had a graph are linked by its first
// save there, and only they are counted as prior.
TEST_F(MemoryTool, TheFirstSaveWithAGraphCountsOnlyTheEntriesBeforeIt) {
  // Appending directly to the store goes past the handler, so these two entries are in the file
  // but not yet linked into the graph.
  for (const char* text : {"older one", "older two"})
    ASSERT_TRUE(local_memory::append_entry(space(), {.id = local_memory::new_memory_id(), .text = text,
                                                     .created_at = local_memory::now_rfc3339(), .project = space()}));
  const std::string first = ok({{"action", "save"}, {"text", "newest"}, {"category", "decision"}});
  // The total counts the three entries of the namespace, the new one included, while the import
  // counts the two that were there before.
  EXPECT_TRUE(first.ends_with("total: 3) [category: decision] [graph: imported 2 prior entries]")) << first;
  // The import happens once per namespace, so a further save into the same graph has nothing to
  // report.
  const std::string second = ok({{"action", "save"}, {"text", "later"}, {"category", "decision"}});
  EXPECT_EQ(second.find("prior entries"), std::string::npos) << second;
}

// A save waiting for the namespace lock while another agent's save holds
// it is stamped once its turn comes, after the other: stamped before the
// wait, it lay behind the cursor of a `cvn signal` run between the two
// appends (the latest stamp sent), and was never pushed.
TEST_F(MemoryTool, ASaveIsStampedWhenItsTurnComes) {
  // Gets the one-time import into the graph done, so that the save that waits below is an ordinary
  // one.
  ok({{"action", "save"}, {"text", "first"}});
  std::string other_stamp;
  // Declared outside the block because it is joined after the lock is released. A join inside the
  // block would never return: the thread waits for the lock, and the lock would wait for the
  // thread.
  std::thread waiting;
  {
    auto held = local_memory::lock_namespace(space());
    ASSERT_TRUE(held);
    waiting = std::thread([&] { ok({{"action", "save"}, {"text", "waited"}}); });
    // Gives the thread time to reach the lock. A stamp taken before the wait would then be older
    // than `other_stamp`, and the comparison at the end would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other_stamp = local_memory::now_rfc3339();
    // Passes the lock already held to the append, so the other agent's entry gets into the file
    // while the waiting save is still shut out.
    ASSERT_TRUE(local_memory::append_entry(
        *held, space(),
        {.id = local_memory::new_memory_id(), .text = "other", .created_at = other_stamp, .project = space()}));
  }
  waiting.join();
  auto entries = local_memory::load_entries(space());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(entries->back().text, "waited");
  // The stamps are compared as strings, which agrees with their order in time as long as both are
  // written with the same offset and the same number of digits.
  EXPECT_GT(entries->back().created_at, other_stamp);
}

// A rewrite that cannot be written (a full disk; here a file size limit
// below the file) says why, not only which file, and leaves the file whole.
TEST_F(MemoryTool, ARewriteThatCannotBeWrittenSaysWhy) {
  ok({{"action", "save"}, {"text", "do it"}, {"category", "todo"}});
  ok({{"action", "save"}, {"text", "keep it"}});
  // A namespace is one file of JSON lines, named after it, in the memory folder under HOME.
  const auto file = memory_.home() / ".cvn" / "memory" / (space() + ".jsonl");
  const std::string before = *base::read_file(file);
  ok({{"action", "list"}});
  mcp::ToolResult removed, completed;
  {
    // The limit holds until the end of this block. Both results are kept and checked after it,
    // when the test's own output is no longer subject to the limit.
    testing_support::FileSizeLimit full_disk(16);
    removed = run({{"action", "delete"}, {"memory_ids", {"#1"}}});
    completed = run({{"action", "complete"}, {"memory_ids", {"#2"}}});
  }
  for (const auto* result : {&removed, &completed}) {
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), "writing " + file.string() + ": " + std::strerror(EFBIG));
  }
  // Compares the whole content, so a file that was cut short, or rewritten in part by either call,
  // would show.
  EXPECT_EQ(*base::read_file(file), before);
}

TEST_F(MemoryTool, RecallWithoutAModelFallsBackToWordRanking) {
  ok({{"action", "save"}, {"text", "the parser drops comments"}});
  ok({{"action", "save"}, {"text", "deploy on fridays"}});
  // The fixture points the model's address at a closed port, so the entries are ranked by the
  // words they share with the query. The `full` layer adds the line with the creation time under
  // the match.
  const std::string found = ok({{"action", "recall"}, {"text", "parser comments"}, {"layer", "full"}});
  EXPECT_NE(found.find("— the parser drops comments\n        created_at: "), std::string::npos) << found;
  // An entry that shares no word with the query is left out, not ranked last.
  EXPECT_EQ(found.find("fridays"), std::string::npos);
  // A query of punctuation holds no words and so matches nothing. That differs from an empty
  // query, which lists the entries by age.
  EXPECT_EQ(ok({{"action", "recall"}, {"text", "?? !"}}), "No memories matched '?? !' in project '" + space() + "'.");
}

TEST_F(MemoryTool, GcExpiresByTagsAndAge) {
  auto entry = [](std::string id, std::vector<std::string> tags, int days_old) {
    memory::LocalMemoryEntry e;
    e.id = std::move(id);
    e.text = "t";
    e.tags = std::move(tags);
    // The extra minute puts the age just past a whole number of days. With 8 days and one minute
    // the report says 8, however long the test takes to get there.
    const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days_old) - std::chrono::minutes(1);
    e.created_at = records::DateTime::from_time_point(when).to_rfc3339();
    return e;
  };
  // The ages sit on both sides of the limits. Feedback of 180 days stays and 181 goes; an entry
  // without tags stays at 90 and goes at 91. "Debug" matches in spite of its capital and is
  // short-lived, so 8 days are too many. The `user` tag outweighs `debug` and keeps an entry of
  // 400 days.
  for (const auto& e : {entry("m_debug", {"Debug"}, 8), entry("m_user", {"debug", "user"}, 400),
                        entry("m_feedback", {"feedback"}, 180), entry("m_old_feedback", {"feedback"}, 181),
                        entry("m_plain", {}, 90), entry("m_older", {}, 91)})
    ASSERT_TRUE(local_memory::append_entry(space(), e));
  const std::string dry = ok({{"action", "gc"}, {"dry_run", true}});
  EXPECT_TRUE(dry.starts_with("🗑️ MEMORY GC — DRY RUN " + space() + ": 3 expired, 3 retained\n\nExpired entries:\n"
                              "  - m_debug (8 days old, short-lived (debug/session/temp))\n"
                              "  - m_old_feedback (181 days old, feedback (long-lived))\n"
                              "  - m_older (91 days old, default)\n"))
      << dry;
  // The dry run names the three expired entries but leaves all six stored; the same call without
  // `dry_run` then removes them.
  EXPECT_EQ(local_memory::load_entries(space())->size(), 6u);
  ok({{"action", "gc"}});
  EXPECT_EQ(local_memory::load_entries(space())->size(), 3u);
}

TEST_F(MemoryTool, NamespacesComeFromTheScopeOrTheConversation) {
  // A scope of blanks counts as unset, so the save goes to the namespace made from the path.
  memory_.env().set("CVN_MEMORY_SCOPE", "   ");
  EXPECT_TRUE(ok({{"action", "save"}, {"text", "x"}, {"category", ""}}).find("(project: " + space() + ",") != std::string::npos);
  // Blanks around a scope are trimmed, and the scope then replaces the path's namespace.
  memory_.env().set("CVN_MEMORY_SCOPE", " team ");
  EXPECT_NE(ok({{"action", "save"}, {"text", "x"}, {"category", ""}}).find("(project: team,"), std::string::npos);
  // The conversation id wins over the scope, which is still set to `team`. The answer keeps the id
  // as it was given.
  EXPECT_NE(ok({{"action", "save"}, {"text", "x"}, {"category", ""}, {"conversation_id", "a b/c"}}).find("(project: a b/c,"),
            std::string::npos);
  // In the file name the blank and the slash become underscores, so an id with a slash does not
  // turn into a subfolder.
  EXPECT_TRUE(std::filesystem::exists(memory_.home() / ".cvn" / "memory" / "a_b_c.jsonl"));
}

// Two checkouts of one folder name keep their notes apart; a store made the
// old way, under the folder name alone, is taken over whole by the first
// project of that name to use its memory; an agent worktree whose scope
// names the main checkout's folder shares that checkout's notes.
TEST_F(MemoryTool, NotesAreKeyedByWhereTheProjectIs) {
  const auto memory_dir = memory_.home() / ".cvn" / "memory";
  // The fixture's root folder is called `project`, so an entry in a namespace of that plain name
  // stands for a store made the old way.
  memory::LocalMemoryEntry old_note{.id = "mem_1_00000001", .text = "made the old way", .created_at = "2026-01-01T00:00:00+00:00",
                                    .project = "project"};
  ASSERT_TRUE(local_memory::append_entry("project", old_note));
  ASSERT_TRUE(std::filesystem::exists(memory_dir / "project.jsonl"));
  // Listing is enough to take the old store over; no save is needed. The entry is then found under
  // the path's namespace and the old file is gone.
  EXPECT_NE(ok({{"action", "list"}}).find("made the old way"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(memory_dir / "project.jsonl"));
  ASSERT_EQ(local_memory::load_entries(space())->size(), 1u);
  ok({{"action", "save"}, {"text", "first checkout"}, {"category", ""}});

  // Another folder that is also called `project`. With the folder name as the key, the two would
  // share one store.
  const std::filesystem::path other = memory_.root().parent_path() / "elsewhere" / "project";
  std::filesystem::create_directories(other);
  // From here the handler works for the second checkout, while `space()` still names the first,
  // since it is made from the fixture's root.
  memory_.state().root = other;
  // The first project has already taken the old store, so the second one starts with nothing.
  EXPECT_EQ(ok({{"action", "list"}}), "Memory page 1 is empty (total 0 entries).");
  ok({{"action", "save"}, {"text", "second checkout"}, {"category", ""}});
  EXPECT_EQ(local_memory::load_entries(local_memory::path_namespace(other))->size(), 1u);
  // The first checkout still has its two entries, the one taken over and its own, so the save from
  // the second went elsewhere.
  EXPECT_EQ(local_memory::load_entries(space())->size(), 2u);

  // The same folder by another spelling is the same project.
  memory_.state().root = memory_.root() / "." / "";
  EXPECT_NE(ok({{"action", "list"}}).find("first checkout"), std::string::npos);

  // This folder has a name of its own, so without the two settings below its notes would be kept
  // under its own path.
  const std::filesystem::path worktree = memory_.root().parent_path() / "trees" / "login-form";
  std::filesystem::create_directories(worktree);
  memory_.state().root = worktree;
  // The scope gives the main checkout's folder name, and the graph scope gives its full path.
  // Together they lead to the notes stored under that path, not to a separate namespace called
  // `project`.
  memory_.env().set("CVN_MEMORY_SCOPE", "project");
  memory_.env().set("CVN_GRAPH_SCOPE", memory_.root().string());
  EXPECT_NE(ok({{"action", "list"}}).find("first checkout"), std::string::npos);
}

TEST_F(MemoryTool, RelatedFindsNotesLinkedIntoTheGraph) {
  // The path in double brackets is what links the note to the file in the graph, where `related`
  // looks it up.
  ok({{"action", "save"}, {"text", "see [[src/app.py]] for the entry"}, {"category", "reference"}});
  EXPECT_EQ(ok({{"action", "related"}, {"text", "src/app.py"}}).substr(0, 30), "1 memory for file `src/app.py`");
  // A target without links is an answer, not an error. This name is worded as a symbol, while
  // `src/app.py` above is worded as a file.
  EXPECT_EQ(ok({{"action", "related"}, {"text", "Makefile"}}),
            "No memories linked to symbol `Makefile`.\nTry `code_memory(action=\"recall\", text=\"…\")` for semantic "
            "search.");
}

TEST_F(MemoryTool, LocalSideOnAGraphServiceProjectKeepsNotesOnDiskAndSendsNothing) {
  // Has to exist before the backend, which is built with its port. It also records the statements
  // it receives, and the end of the test looks at them.
  graph_service_testing::FakeGraphService service;
  // Replaces the embedded graph that the fixture opened, so the calls below see a project on a
  // shared service.
  memory_.state().backend = std::make_shared<backend::Backend>(graph_service_testing::service_backend(service.port()));
  // No graph note: the notes are not linked into a shared graph.
  EXPECT_TRUE(ok({{"action", "save"}, {"text", "see [[src/app.py]] for the entry"}, {"category", "reference"}})
                  .ends_with("]: \"see [[src/app.py]] for the entry\" (project: " + space() + ", total: 1) [category: reference]"));
  ok({{"action", "save"}, {"text", "it's a todo"}, {"category", "todo"}});
  auto entries = *local_memory::load_entries(space());
  ASSERT_EQ(entries.size(), 2u);
  // The apostrophe comes back from the file as it was saved.
  EXPECT_EQ(entries[1].text, "it's a todo");
  // Nothing marked imported, so an embedded graph opened later still takes them in.
  EXPECT_FALSE(local_memory::is_graph_imported(space()));

  EXPECT_NE(ok({{"action", "recall"}, {"text", "entry"}}).find("— see [[src/app.py]] for the entry"), std::string::npos);
  EXPECT_TRUE(ok({{"action", "todos"}}).starts_with("1 todo(s) for project " + space() + ":\n\n#1 [ ] mem_"));
  EXPECT_EQ(ok({{"action", "complete"}, {"memory_ids", {"#1"}}}), "Completed 1 todo(s).");
  EXPECT_EQ(ok({{"action", "delete"}, {"memory_ids", {"last"}}}), "Removed 1 entrie(s) (was 2, now 1)");
  EXPECT_NE(ok({{"action", "status"}}).find("Entries:  1\n"), std::string::npos);
  // This action reads links from the graph itself, with no file to fall back on, so it is refused
  // where the others go on working.
  EXPECT_EQ(run({{"action", "related"}, {"text", "src/app.py"}}).error(),
            "code_memory(action=\"related\") requires the local Datalog backend. Run `cvn watch` once to initialize, "
            "or this project is on the shared backend.");
  EXPECT_EQ(local_memory::load_entries(space())->size(), 1u);
  // Covers the whole test: saving, recalling, completing, deleting and the refused `related` have
  // not sent one statement to the service.
  EXPECT_TRUE(service.statements().empty());
}

class CloudMemory : public MemoryTool {
 protected:
  // The service is a member, so it is already running here and its address is known. The key is
  // the helper's default, which the requests carry as their token. Each test gets a new service,
  // so its request counts start at zero.
  void SetUp() override { memory_.hosted_cloud(service_.url()); }
  FakeHttpServer service_;
};

TEST_F(CloudMemory, SaveCreatesTheProjectKbAndSendsASortedBody) {
  // Neither the state nor the project folder knows a KB yet, so the save has to create one first
  // and then add the message to it: two requests, in this order.
  service_.on("POST", "/create/knowledgebase", {.body = R"({"code":200,"data":{"id":"kb-9"}})"});
  service_.on("POST", "/add/message", {.body = R"({"code":200,"data":{"task_id":"t-1"}})"});
  EXPECT_EQ(ok({{"action", "save"}, {"cloud", true}, {"text", "remember this"}, {"category", "Debug"}, {"allow_public", false}}),
            "Memorized (task: t-1): \"remember this\"\nProject: " + space() + " | KB: kb-9");
  // The new id is kept in a file in the project folder as well.
  EXPECT_EQ(base::read_file(memory_.root() / ".cvn" / "kb_id").value_or(""), "kb-9");
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The body is compared as text, which works because nlohmann's json writes the keys of an object
  // in sorted order. The category arrives as the lower-cased tag `cat:debug`, and `allow_public`
  // is sent although it is false.
  EXPECT_EQ(requests[1].body,
            R"({"allow_knowledgebase_ids":["kb-9"],"allow_public":false,"conversation_id":")" + space() + R"(",)"
            R"("messages":[{"content":"remember this","role":"user"}],"tags":["cat:debug"],"user_id":"claude-code"})");
}

TEST_F(CloudMemory, RepliesAreChecked) {
  // With the id already known the save has no KB to create, so no route for that is set up here.
  memory_.state().kb_id = "kb-1";
  // A save needs a `code` that reports success; without one it fails, with the service's message
  // as the reason. The search reply below has no code either, yet the recall accepts it.
  service_.on("POST", "/add/message", {.body = R"({"message":"no code"})"});
  service_.on("POST", "/search/memory", {.body = R"({"data":{"memory_detail_list":[]}})"});
  service_.on("POST", "/get/status", {.body = R"({"code":0,"data":[{"status":"done"}]})"});
  EXPECT_EQ(run({{"action", "save"}, {"cloud", true}, {"text", "x"}, {"category", ""}}).error(),
            "Cloud memory save failed: no code");
  // Without text the recall sends a general query of its own and names it in the answer. The limit
  // of 100 is cut to 25 before it is sent.
  EXPECT_EQ(ok({{"action", "recall"}, {"cloud", true}, {"limit", 100}}),
            "No memories found for 'project context preferences decisions fixes patterns' in project '" + space() + "'.\n");
  EXPECT_EQ(json::parse(service_.requests().back().body)["memory_limit_number"], 25);
  // The service gives the status in an array, and the answer is taken from its entry.
  EXPECT_EQ(ok({{"action", "task_status"}, {"task_id", "t"}}), "Task t: done");
  // `list` is a local action. With cloud=true it goes to the cloud side, which does not know it,
  // and it does not fall back to the local store.
  EXPECT_EQ(run({{"action", "list"}, {"cloud", true}}).error().substr(0, 30), "Unknown action: 'list'. Action");
}

TEST_F(CloudMemory, ConversationBrowseAndStatusTexts) {
  memory_.state().kb_id = "kb-1";
  // The two replies are given in turn, the first to the first chat call and the second to the
  // next.
  service_.on_sequence("POST", "/chat",
                       {{.body = R"({"code":0,"data":{"answer":null,"content":"text"}})"},
                        {.body = R"({"code":0,"data":{"answer":"It parses."}})"}});
  service_.on("POST", "/get/message",
              {.body = json{{"data", {{"message_detail_list", {{{"create_time", 5}, {"role", "user"},
                                                                {"content", std::string(300, 'c')}}}}}}}.dump()});
  service_.on("POST", "/get/memory",
              {.body = R"({"data":{"total":3,"pages":2,"memory_detail_list":[{"id":"m","memory_key":"k","memory":"v",)"
                       R"("confidence":0.5,"memory_type":"fact","status":"active","tags":["t"],"conversation_id":"c"}]}})"});
  service_.on("POST", "/search/memory", {.body = R"({"code":0,"data":{}})"});
  // The rule is added piece by piece because its character takes several bytes in UTF-8, while the
  // string constructor that repeats a character takes a single `char`.
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "─";
  // With a null `answer` the chat prints the whole data object, indented, so what the service did
  // send is not lost. The second call shows the usual form.
  EXPECT_EQ(ok({{"action", "chat"}, {"text", "what?"}}),
            "Corvane Cloud chat [" + space() + "]\n" + rule + "\n\nRaw response: {\n  \"answer\": null,\n  \"content\": \"text\"\n}\n");
  EXPECT_EQ(ok({{"action", "chat"}, {"text", "what?"}}), "Corvane Cloud chat [" + space() + "]\n" + rule + "\n\nIt parses.\n");
  // The message of 300 bytes is cut to 200 in the answer, and the limit of 500 goes out as 50.
  EXPECT_EQ(ok({{"action", "history"}, {"limit", 500}}),
            "Conversation history (" + space() + ", 1 messages):\n\n[5] user: " + std::string(200, 'c') + "\n");
  EXPECT_EQ(json::parse(service_.requests().back().body)["message_limit_number"], 50);
  // The total and the page count come from the service, and the number in the heading from the
  // list it sent: 3 memories in all, of which this page holds one.
  EXPECT_EQ(ok({{"action", "browse"}, {"cloud", true}}),
            "Memory Store (page 1/2, 3 total)\n\n## Memories (1)\n- **k** [id:m type:fact conf:0.50 active]\n  v\n"
            "  tags: t | conv: c\n\n");
  EXPECT_EQ(ok({{"action", "status"}, {"cloud", true}}),
            "Corvane Cloud: connected\nAPI key: valid\nTotal memories: 3\nProject: " + space() + "\nProject KB: kb-1\n");
}

// Two checkouts of one folder name keep their cloud conversations apart;
// what older versions saved under the folder name alone is still recalled,
// and its history read, while the project's own conversation is empty.
TEST_F(CloudMemory, ConversationsAreKeyedByWhereTheProjectIs) {
  memory_.state().kb_id = "kb-1";
  // Guards the map inside the service's handlers, which may run on a thread other than the test's.
  // The test itself reads the map between calls, when no request is being answered.
  std::mutex mutex;
  // Starts with one conversation under the plain folder name, as an older save would have left it.
  std::map<std::string, std::vector<std::string>> conversations{{"project", {"made the old way"}}};
  // Returns a copy, so the caller can go through the texts after the lock is released. An unknown
  // conversation yields an empty list instead of an error, and that is what sends a recall on to
  // the old name.
  auto held = [&](const testing_support::FakeRequest& request) {
    std::lock_guard lock(mutex);
    return conversations[json::parse(request.body).value("conversation_id", "")];
  };
  // Files the message under the conversation id of the request, so the map shows afterwards which
  // key the handler chose for a save.
  service_.on("POST", "/add/message", [&](const testing_support::FakeRequest& request) {
    const json body = json::parse(request.body);
    std::lock_guard lock(mutex);
    conversations[body["conversation_id"]].push_back(body["messages"][0]["content"]);
    return testing_support::FakeReply{.body = R"({"code":0,"data":{"task_id":"t"}})"};
  });
  service_.on("POST", "/search/memory", [&](const testing_support::FakeRequest& request) {
    json list = json::array();
    for (const auto& text : held(request)) list.push_back({{"id", "m"}, {"memory", text}});
    return testing_support::FakeReply{.body = json{{"code", 0}, {"data", {{"memory_detail_list", list}}}}.dump()};
  });
  service_.on("POST", "/get/message", [&](const testing_support::FakeRequest& request) {
    json list = json::array();
    for (const auto& text : held(request)) list.push_back({{"role", "user"}, {"content", text}});
    return testing_support::FakeReply{.body = json{{"code", 0}, {"data", {{"message_detail_list", list}}}}.dump()};
  });
  auto recall = [&] { return ok({{"action", "recall"}, {"cloud", true}, {"text", "q"}}); };

  // The project's own conversation is still empty, so the recall turns to the one under the folder
  // name, and the answer says which conversation it used.
  EXPECT_NE(recall().find("(project: project, query: \"q\"):\n\n## Memories\n- [id:m"), std::string::npos);
  EXPECT_NE(recall().find("made the old way"), std::string::npos);
  // The history falls back in the same way. The fake sends no creation time, which is shown as 0.
  EXPECT_EQ(ok({{"action", "history"}}), "Conversation history (project, 1 messages):\n\n[0] user: made the old way\n");
  ok({{"action", "save"}, {"cloud", true}, {"text", "first checkout"}, {"category", ""}});
  EXPECT_EQ(conversations[space()], std::vector<std::string>{"first checkout"});
  // After one save the project's own conversation is no longer empty, so the fallback ends and the
  // old text is not mixed in.
  EXPECT_EQ(recall().find("made the old way"), std::string::npos);
  EXPECT_NE(recall().find("(project: " + space() + ","), std::string::npos);
  // The old conversation stays where it was, reachable by its name.
  EXPECT_NE(ok({{"action", "recall"}, {"cloud", true}, {"conversation_id", "project"}}).find("made the old way"),
            std::string::npos);

  const std::filesystem::path other = memory_.root().parent_path() / "elsewhere" / "project";
  std::filesystem::create_directories(other);
  // The second checkout has the same folder name but another path, so its save opens a third
  // conversation.
  memory_.state().root = other;
  ok({{"action", "save"}, {"cloud", true}, {"text", "second checkout"}, {"category", ""}});
  const std::string second = recall();
  EXPECT_NE(second.find("second checkout"), std::string::npos);
  EXPECT_EQ(second.find("first checkout"), std::string::npos);
  EXPECT_EQ(conversations[local_memory::path_namespace(other)], std::vector<std::string>{"second checkout"});
  // Neither save was added to the old conversation, and nothing was moved out of it.
  EXPECT_EQ(conversations["project"], std::vector<std::string>{"made the old way"});
}

TEST_F(CloudMemory, KbCreateSaysWhetherItBecameTheProjectKb) {
  service_.on_sequence("POST", "/create/knowledgebase",
                       {{.body = R"({"code":0,"data":{"id":"kb-a"}})"}, {.body = R"({"code":0,"data":{"id":"kb-b"}})"}});
  // No project KB exists yet, so the first one created takes that place.
  EXPECT_EQ(ok({{"action", "kb_create"}, {"text", "docs"}}),
            "Knowledge base created: \"docs\" (id: kb-a)\nSet as project KB — all save/recall/chat now auto-scoped to "
            "this KB.");
  // The second is created as well, but it does not displace the first, and the answer names the
  // one that stays.
  EXPECT_EQ(ok({{"action", "kb_create"}, {"text", "more"}}),
            "Knowledge base created: \"more\" (id: kb-b)\nThe project KB stays kb-a.");
}

TEST_F(CloudMemory, UploadSendsOnlyProjectFilesAndTheIdLiterally) {
  // The two entries differ in their fields: the size comes as `sizeMB` or as `size`, and the first
  // has neither id nor status. The answer takes either size with two decimals and puts a question
  // mark for what is missing.
  service_.on("POST", "/add/knowledgebase-file",
              {.body = R"({"code":0,"data":[{"name":"a.md","sizeMB":1},{"name":"b.md","id":"f2","size":2.5,"status":"ok"}]})"});
  std::ofstream(memory_.root() / "a.md") << "# doc\n";
  // In some HTTP clients' form syntax a value that starts with @ means the contents of the file of
  // that name. Here it has to reach the service as the id, character for character.
  EXPECT_EQ(ok({{"action", "kb_upload"}, {"file_path", "a.md"}, {"knowledgebase_ids", {"@/etc/passwd"}}}),
            "Uploaded to KB '@/etc/passwd': a.md (id:?, 1.00MB, ?), b.md (id:f2, 2.50MB, ok)");
  const auto request = service_.requests().at(0);
  EXPECT_EQ(request.headers.at("authorization"), "Token k-123");
  EXPECT_NE(request.body.find("name=\"knowledgebase_id\"\r\n\r\n@/etc/passwd\r\n"), std::string::npos) << request.body;
  EXPECT_NE(request.body.find("# doc\n"), std::string::npos);
  // A passwd file normally has a line that starts with this text, so its absence shows that the
  // file was not read into the form.
  EXPECT_EQ(request.body.find("root:"), std::string::npos);

  EXPECT_TRUE(run({{"action", "kb_upload"}, {"file_path", "/etc/passwd"}, {"knowledgebase_ids", {"kb"}}})
                  .error()
                  .starts_with("Refusing to upload /etc/passwd: "));
  // The path is the project folder itself, so it lies within the project and is refused for its
  // kind.
  EXPECT_EQ(run({{"action", "kb_upload"}, {"file_path", "."}, {"knowledgebase_ids", {"kb"}}}).error(),
            "Refusing to upload .: not a regular file");
  // Unlike a save, an upload does not create a KB when none is known; it asks for one.
  EXPECT_EQ(run({{"action", "kb_upload"}, {"file_path", "a.md"}}).error(),
            "No KB specified and no project KB exists. Run kb_create first.");
  // The one request is the upload that went through; the three refused calls stopped before
  // sending anything.
  EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(CloudMemory, UpdateAndKbMaintenanceBodiesTextsAndErrors) {
  // A project KB is known throughout: these actions must neither fall back
  // to it nor change it.
  memory_.state().kb_id = "kb-project";
  std::filesystem::create_directories(memory_.root() / ".cvn");
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / ".cvn" / "kb_id", "kb-project"));
  struct Case {
    json arguments;
    std::string path;   // the route answered, or "" when no request may be made
    std::string reply;
    std::string body;   // the body sent
    std::optional<std::string> answer;  // else `error`
    std::string error;
  };
  // The whole text of 120 bytes goes to the service, and the shortening applies to the answer
  // alone. At two bytes a letter, 100 bytes end after 50 whole letters.
  std::string cut;
  for (int i = 0; i < 60; ++i) cut += "é";  // 120 bytes, cut back to 100
  // For each action the rows cover a success, a failure reported by the service and the arguments
  // it cannot do without. An id that is not a string is dropped, so `f1, 3, f2` sends two. Of
  // several KB ids the first is used. A reply without a `code` counts as a failure, and one
  // without a message gets a general reason. An empty `body` in a row means that the body sent is
  // not compared.
  const std::vector<Case> cases = {
      {{{"action", "update"}, {"text", cut}}, "/add/feedback", R"({"code":0,"data":{"task_id":"t-7"}})",
       json{{"conversation_id", space()}, {"feedback_content", cut}, {"user_id", "claude-code"}}.dump(),
       "Memory updated (task: t-7): \"" + cut.substr(0, 100) + "\"", ""},
      {{{"action", "update"}, {"text", "fix"}, {"conversation_id", "c"}}, "/add/feedback", R"({"code":200,"data":{}})",
       R"({"conversation_id":"c","feedback_content":"fix","user_id":"claude-code"})", "Memory updated (task: n/a): \"fix\"",
       ""},
      {{{"action", "update"}, {"text", "fix"}}, "/add/feedback", R"({"code":500,"message":"bad"})", "", std::nullopt,
       "Cloud memory update failed: bad"},
      {{{"action", "update"}, {"text", "fix"}}, "/add/feedback", R"({"data":{"task_id":"t"}})", "", std::nullopt,
       "Cloud memory update failed: unknown error"},
      {{{"action", "update"}}, "", "", "", std::nullopt, "Missing text. Describe correction in natural language."},

      {{{"action", "kb_files"}, {"knowledgebase_ids", {"kb-a", "kb-b"}}, {"file_ids", {"f1", 3, "f2"}}},
       "/get/knowledgebase-file",
       R"({"code":0,"data":{"file_detail_list":[{"name":"a.md","id":"f1","size":"1.5","status":"done"},{"size":2}]}})",
       R"({"file_ids":["f1","f2"],"knowledgebase_id":"kb-a"})",
       "Knowledge base files (2):\n\n- a.md [id:f1 size:1.5MB status:done]\n- unnamed [id: size:?MB status:]\n", ""},
      {{{"action", "kb_files"}, {"knowledgebase_ids", {"kb-a"}}, {"file_ids", {"f1"}}}, "/get/knowledgebase-file",
       R"({"code":0,"data":{"file_detail_list":[]}})", R"({"file_ids":["f1"],"knowledgebase_id":"kb-a"})",
       "No files found.\n", ""},
      {{{"action", "kb_files"}, {"knowledgebase_ids", {"kb-a"}}, {"file_ids", {"f1"}}}, "/get/knowledgebase-file",
       R"({"code":7})", "", std::nullopt, "KB files failed: unknown"},
      {{{"action", "kb_files"}, {"file_ids", {"f1"}}}, "", "", "", std::nullopt, "Missing knowledgebase_ids."},
      {{{"action", "kb_files"}, {"knowledgebase_ids", {"kb-a"}}}, "", "", "", std::nullopt,
       "Missing file_ids. File IDs are returned by kb_upload. Save them for later use."},
      {{{"action", "kb_files"}}, "", "", "", std::nullopt, "Missing knowledgebase_ids."},

      {{{"action", "kb_delete"}, {"text", "kb-project"}}, "/delete/knowledgebase", R"({"code":0})",
       R"({"knowledgebase_id":"kb-project"})", "Knowledge base 'kb-project' deleted.", ""},
      {{{"action", "kb_delete"}, {"text", "kb-x"}}, "/delete/knowledgebase", R"({"code":404,"message":"gone"})", "",
       std::nullopt, "KB delete failed: gone"},
      {{{"action", "kb_delete"}}, "", "", "", std::nullopt, "Missing text (knowledge base ID to delete)"},

      {{{"action", "kb_delete_file"}, {"file_ids", {"f1", "f2"}}, {"knowledgebase_ids", {"kb-a", "kb-b"}}},
       "/delete/knowledgebase-file", R"({"code":200})", R"({"file_ids":["f1","f2"],"knowledgebase_id":"kb-a"})",
       "Deleted 2 file(s) from KB 'kb-a'.", ""},
      {{{"action", "kb_delete_file"}, {"file_ids", {"f1"}}, {"knowledgebase_ids", {"kb-a"}}}, "/delete/knowledgebase-file",
       R"({"code":3,"message":"locked"})", "", std::nullopt, "KB file delete failed: locked"},
      {{{"action", "kb_delete_file"}}, "", "", "", std::nullopt, "Missing file_ids. Use kb_files to find IDs first."},
      {{{"action", "kb_delete_file"}, {"file_ids", {"f1"}}}, "", "", "", std::nullopt, "Missing knowledgebase_ids."},
  };
  for (const auto& c : cases) {
    // The service keeps the requests of the earlier rows, so a row is judged by how many it adds:
    // one, or none where `path` is empty.
    const std::size_t before = service_.requests().size();
    // Several rows share a route, so the reply is registered again just before the call that is to
    // receive it.
    if (!c.path.empty()) service_.on("POST", c.path, {.body = c.reply});
    auto result = run(c.arguments);
    if (c.answer) {
      ASSERT_TRUE(result) << c.arguments.dump() << ": " << result.error();
      EXPECT_EQ(*result, *c.answer) << c.arguments.dump();
    } else {
      ASSERT_FALSE(result) << c.arguments.dump() << ": " << *result;
      EXPECT_EQ(result.error(), c.error) << c.arguments.dump();
    }
    const auto requests = service_.requests();
    // Has to stop the test on a mismatch, since the last request is read below and would otherwise
    // belong to another row.
    ASSERT_EQ(requests.size(), before + (c.path.empty() ? 0 : 1)) << c.arguments.dump();
    if (c.path.empty()) continue;
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_EQ(requests.back().headers.at("authorization"), "Token k-123");
    if (!c.body.empty()) {
      EXPECT_EQ(requests.back().body, c.body) << c.arguments.dump();
    }
  }
  EXPECT_EQ(service_.count("POST", "/create/knowledgebase"), 0u);
  // One row deleted this very KB at the service with success. The id still stays in the state and
  // in the file, so a deletion does not clear the project's choice.
  EXPECT_EQ(memory_.state().kb_id, std::optional<std::string>("kb-project"));
  EXPECT_EQ(base::read_file(memory_.root() / ".cvn" / "kb_id").value_or(""), "kb-project");
}

TEST_F(CloudMemory, SelfHostedMaintenanceUsesTheTranslatedRoutesAndPassesRequestErrorsOn) {
  // Replaces the hosted settings made in `SetUp` and removes the key, which is why the requests
  // below must carry no authorization header.
  memory_.self_hosted_cloud(service_.url());
  struct Case {
    json arguments;
    std::string path;  // the self-hosted route
    std::string body;
  };
  // The routes are spelled differently from the hosted ones: `/add/feedback` becomes `/feedback`,
  // for example. The update also names the project as `mem_cube_id` in place of `conversation_id`,
  // while the KB bodies keep their fields.
  const std::vector<Case> cases = {
      {{{"action", "update"}, {"text", "fix"}}, "/feedback",
       R"({"feedback_content":"fix","mem_cube_id":")" + space() + R"(","user_id":"claude-code"})"},
      {{{"action", "kb_files"}, {"knowledgebase_ids", {"kb"}}, {"file_ids", {"f"}}}, "/get_knowledgebase_file",
       R"({"file_ids":["f"],"knowledgebase_id":"kb"})"},
      {{{"action", "kb_delete"}, {"text", "kb"}}, "/delete_knowledgebase", R"({"knowledgebase_id":"kb"})"},
      {{{"action", "kb_delete_file"}, {"file_ids", {"f"}}, {"knowledgebase_ids", {"kb"}}}, "/delete_knowledgebase_file",
       R"({"file_ids":["f"],"knowledgebase_id":"kb"})"},
  };
  for (const auto& c : cases) {
    service_.on("POST", c.path, {.status = 503, .body = "down"});
    // A failed request is the call's error as the client words it.
    EXPECT_EQ(run(c.arguments).error(), "MemOS HTTP 503: down") << c.path;
    // The request is recorded even though it was answered with an error, so its route and body can
    // be checked here.
    const auto request = service_.requests().back();
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.body, c.body);
    EXPECT_FALSE(request.headers.contains("authorization"));
  }
  // One request per case: a call answered with 503 is not sent again.
  EXPECT_EQ(service_.requests().size(), cases.size());
}

}  // namespace

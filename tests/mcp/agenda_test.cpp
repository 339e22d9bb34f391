// The `code_agenda` actions and their texts, the agenda view, the pending
// reminder, and the file written after each change.
#include "mcp/agenda.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Runs each test against its own folder and a shared agenda on it, going through the tool's entry
// point with JSON arguments as a caller would.
class AgendaTool : public ::testing::Test {
 protected:
  // Must stay declared before `agenda`, whose initializer reads its path; members are built in
  // declaration order.
  testing_support::TempDir dir;
  mcp::SharedAgenda agenda{dir.path()};

  mcp::AgendaToolResult call(const json& args) { return mcp::handle_code_agenda(agenda, args); }
  std::string ok(const json& args) {
    auto result = call(args);
    // gtest evaluates the streamed message only when the check fails, so `error()` is read only
    // when there is an error. The check doesn't end the test, hence the fallback value below.
    EXPECT_TRUE(result.has_value()) << args.dump() << " -> " << result.error();
    return result.value_or("");
  }
  std::string err(const json& args) {
    auto result = call(args);
    EXPECT_FALSE(result.has_value()) << args.dump() << " -> " << result.value_or("");
    return result ? "" : result.error();
  }
};

TEST_F(AgendaTool, NewProjectListsEmpty) {
  // Arguments without an action also mean list.
  EXPECT_EQ(ok(json::object()), "Agenda is empty.");
  EXPECT_EQ(ok({{"action", 3}}), "Agenda is empty.") << "a non-text action is list";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".cvn" / "agenda.json")) << "list writes nothing";
}

TEST_F(AgendaTool, SetDoneAndTheView) {
  // The 5 is not text and is skipped without an error, and the ids stay consecutive: "b" gets 2,
  // not 3.
  EXPECT_EQ(ok({{"action", "set"}, {"items", json::array({"a", 5, "b"})}}),
            "Agenda set: 2 item(s). I'll remind you after every tool call until each is ticked off.\n\n"
            "## Agenda\n\n\u25CB [1] a\n\u25CB [2] b\n\n0/2 complete");
  EXPECT_EQ(ok({{"action", "done"}, {"id", 1}}),
            "\u2713 Item [1] done. 1 item(s) remaining.\n\n## Agenda\n\n\u2713 [1] a\n\u25CB [2] b\n\n1/2 complete");
  // The reminder goes after the tool's own output and lists open items only, under the ids they
  // have in the agenda, so "b" is still [2] here.
  EXPECT_EQ(agenda.append_pending_reminder("out"),
            "out\n\n---\n\U0001F4CB **1 agenda item(s) still pending:**\n  \u25CB [2] b\n"
            "Call `code_agenda(action=\"done\", id=N)` when finished, or `code_agenda(action=\"list\")` to review.");
  EXPECT_EQ(ok({{"action", "done"}, {"id", 2}}),
            "\u2713 Item [2] done. All items complete!\n\n## Agenda\n\n\u2713 [1] a\n\u2713 [2] b\n\n2/2 complete");
  // The length counts bytes: the check mark takes 3 in UTF-8 and " Item [2] done. All" takes 19,
  // which makes 22.
  EXPECT_EQ(ok({{"action", "done"}, {"id", 2}}).substr(0, 22), "\u2713 Item [2] done. All") << "twice is fine";
  EXPECT_EQ(agenda.append_pending_reminder("out"), "out") << "nothing pending";

  // The file holds what memory holds and a fresh server reads it back.
  EXPECT_EQ(mcp::Agenda::load(dir.path()), agenda.snapshot());
}

TEST_F(AgendaTool, ReminderListsEveryOpenItem) {
  ok({{"action", "set"}, {"items", json::array({"x", "y"})}});
  std::string text = agenda.append_pending_reminder("result");
  EXPECT_NE(text.find("**2 agenda item(s) still pending:**\n  \u25CB [1] x\n  \u25CB [2] y\nCall"), std::string::npos)
      << text;
}

TEST_F(AgendaTool, IdsRestartAfterClearAndTextsAreKeptAsGiven) {
  ok({{"action", "add"}, {"text", "one"}});
  ok({{"action", "add"}, {"text", "two"}});
  EXPECT_EQ(ok({{"action", "clear"}}), "Agenda cleared.");
  // Two spaces count as a text and are not trimmed: the line holds the separator's space and then
  // both of them.
  EXPECT_EQ(ok({{"action", "add"}, {"text", "  "}}), "Added item [1]:   \n\n## Agenda\n\n\u25CB [1]   \n\n0/1 complete");
  EXPECT_EQ(ok({{"action", "set"}, {"items", json::array({""})}}).substr(0, 23), "Agenda set: 1 item(s). ");
}

// Every refused call must change neither memory nor file. The one item has id 1, so a call wrongly
// accepted below would show up in the comparisons at the end.
TEST_F(AgendaTool, ErrorsLeaveTheAgendaAlone) {
  ok({{"action", "add"}, {"text", "keep"}});
  const mcp::Agenda before = agenda.snapshot();
  const std::string ask_text = "Provide text=\"task description\" with action=add";
  const std::string ask_items = "Provide items=[\"task1\", \"task2\", ...] with action=set";
  const std::string ask_id = "Provide id=N (the item number) with action=done";
  EXPECT_EQ(err({{"action", "add"}, {"text", ""}}), ask_text);
  EXPECT_EQ(err({{"action", "add"}}), ask_text);
  EXPECT_EQ(err({{"action", "set"}, {"items", json::array()}}), ask_items);
  // With no text among the elements nothing is left to set, so this gets the same answer as an
  // empty array.
  EXPECT_EQ(err({{"action", "set"}, {"items", json::array({1, true})}}), ask_items);
  EXPECT_EQ(err({{"action", "set"}, {"items", "a"}}), ask_items);
  // Only a positive integer is an id. 1.0 and 1e0 parse as floating point and "1" is a string, so
  // none of them may tick item 1, though each looks like its id.
  for (const json& id : {json(0), json(-1), json(1.5), json::parse("1.0"), json("1"), json::parse("1e0"), json()})
    EXPECT_EQ(err({{"action", "done"}, {"id", id}}), ask_id) << id.dump();
  // A well-formed id that matches no item gets its own message, distinct from the one for an
  // unusable id.
  EXPECT_EQ(err({{"action", "done"}, {"id", 7}}), "No item with id=7. Use action=list to see current IDs.");
  EXPECT_EQ(err({{"action", "remove"}}), "Unknown action 'remove'. Use: set, add, done, list, clear");
  EXPECT_EQ(err({{"action", "LIST"}}), "Unknown action 'LIST'. Use: set, add, done, list, clear");
  EXPECT_EQ(agenda.snapshot(), before);
  EXPECT_EQ(mcp::Agenda::load(dir.path()), before);
}

TEST_F(AgendaTool, FileWithoutNextIdLoadsEmpty) {
  dir.write(".cvn/agenda.json", R"({"items": [{"id": 1, "text": "a", "done": false}]})");
  // A second agenda is built here because the fixture's own was constructed before the file was
  // written. The item itself is complete, yet the missing `next_id` rejects the whole document.
  mcp::SharedAgenda loaded(dir.path());
  EXPECT_EQ(mcp::handle_code_agenda(loaded, {{"action", "list"}}), "Agenda is empty.");
}

TEST(AgendaView, EmptyAndReminderUnchangedWithoutItems) {
  EXPECT_EQ(mcp::render_agenda({}), "Agenda is empty.");
  EXPECT_EQ(mcp::with_pending_reminder({}, "x"), "x");
}

}  // namespace

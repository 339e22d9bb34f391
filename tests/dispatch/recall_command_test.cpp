// `cvn recall` run as the user runs it, on notes in a temporary HOME, with
// Ollama pointed at a closed port or a local fake.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "memory/local_memory.h"
#include "memory/project_namespace.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using local_memory::LocalMemoryEntry;
using testing_support::TempDir;

// Gives each test an empty HOME for the notes and a separate work folder holding the project the
// commands run in. Notes are written straight into the store's files, so a test controls ids,
// dates and vectors before cvn reads them.
class RecallHome : public ::testing::Test {
 protected:
  // The name picks the file, and with it the corvelle; the entry's own project field may differ.
  // Lines are appended, so repeated calls build up one file and can put the same id in it twice.
  void add(const std::string& name, LocalMemoryEntry entry) {
    auto dir = home_.path() / ".cvn" / "memory";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (name + ".jsonl"), std::ios::app) << *memory::to_json_line(entry) << "\n";
  }
  // The fields are filled by position and must follow the member order of LocalMemoryEntry. Tags,
  // vector and category start empty, and tests that need them set them on the returned entry.
  static LocalMemoryEntry note(std::string id, std::string text, std::string created, std::string project = "p") {
    return LocalMemoryEntry{std::move(id), std::move(text), {}, std::move(created), std::move(project), {}, "", "", ""};
  }
  // The default Ollama address is the closed port, so searches fall back to comparing words unless
  // a test passes a fake's URL. The empty input also means that the command has no terminal to ask
  // at, which the picker test relies on.
  base::ProcessOutput cvn(std::vector<std::string> args, std::string ollama = "http://127.0.0.1:9") {
    std::filesystem::create_directories(project_dir());
    return testing_support::run_cvn({.args = std::move(args),
                                     .cwd = project_dir(),
                                     .env = {{"HOME", home_.path().string()}, {"OLLAMA_URL", ollama}},
                                     .stdin_data = ""});
  }
  std::filesystem::path project_dir() const { return work_.path() / "myproj"; }
  // The memory namespace of the project folder the commands run in.
  std::string own_namespace() const {
    // The folder is made first, as cvn() does, so that the name is worked out for a folder that
    // exists, just as in the command.
    std::filesystem::create_directories(project_dir());
    return local_memory::path_namespace(project_dir());
  }
  // The marker tells a file that was never written from one that is empty.
  std::string file(const std::string& name) const {
    return base::read_file(home_.path() / ".cvn" / "memory" / (name + ".jsonl")).value_or("<missing>");
  }

  TempDir home_;
  TempDir work_;
};

TEST_F(RecallHome, ListLimitsJsonAndInterleavedNamespaces) {
  auto empty = cvn({"recall", "list", "--limit", "0"});
  EXPECT_EQ(empty.exit_code, 0) << empty.stderr_text;
  EXPECT_EQ(empty.stdout_text, "(no engrams)\n");
  EXPECT_EQ(cvn({"recall", "list", "--json"}).stdout_text, "[]\n");

  add("alpha", note("mem_1_a", "first\nnote", "2025-01-01T10:00:00+00:00", "alpha"));
  // An empty project is shown as "-". This note is added second but is the newest listed, so it
  // must come out on top.
  add("alpha", note("mem_3_a", "third", "2025-01-03T10:00:00+00:00", ""));
  // Five characters over the limit: the table shows 90 and an ellipsis, while the JSON below keeps
  // all 95.
  auto tagged = note("mem_2_b", std::string(95, 'x'), "2025-01-02T10:00:00+00:00", "beta");
  tagged.tags = {"t1", "t2"};
  tagged.embedding = {0.5F};
  add("beta", tagged);
  // This note is newer than the others and would head the list if its file were read as a
  // corvelle. Its absence from the table shows that the file is passed over.
  add("server__engrams", note("mem_9_s", "server", "2025-02-01T10:00:00+00:00"));
  auto listed = cvn({"recall", "list"});
  // The rule is as long as the heading, 22 characters. Rows from both files are merged by date,
  // and the line break inside "first\nnote" becomes a space to keep the row whole.
  EXPECT_EQ(listed.stdout_text,
            "engrams (newest first)\n" + [] { std::string r; for (int i = 0; i < 22; ++i) r += "─"; return r; }() +
                "\n"
                "2025-01-03 10:00  mem_3_a  -  third\n"
                "2025-01-02 10:00  mem_2_b  beta  " + std::string(90, 'x') + "…  [t1,t2]\n"
                "2025-01-01 10:00  mem_1_a  alpha  first note\n");
  // JSON output tells whether a vector exists but does not print it. Both sides are parsed, so key
  // order and spacing do not matter.
  auto json = nlohmann::json::parse(cvn({"recall", "list", "--json", "--limit", "1", "--corvelle", "beta"}).stdout_text);
  EXPECT_EQ(json, nlohmann::json::parse(R"([{"corvelle":"beta","created_at":"2025-01-02T10:00:00+00:00",
      "embedding_model":"","has_embedding":true,"id":"mem_2_b","tags":["t1","t2"],"text":")" + std::string(95, 'x') +
                                        R"("}])"));
}

// A note saved with Windows line ends, or holding an escape sequence, is
// still one row: its carriage return would put the cursor back over the
// date and id, so that the row shows another note's id.
TEST_F(RecallHome, ListShowsEachNoteOnOneRowWhateverControlsItHolds) {
  // Each control character becomes one space: \r\n gives two, and so do the \x07 and \x1b that
  // stand together. The last two bytes are a single control character in UTF-8, U+009B, and give
  // one space. The printable rest of a sequence, such as "[2J", stays visible.
  add("alpha", note("mem_1_a", "line one\r\nmem_9_fake line two\x1b]0;title\x07\x1b[2J\tend\xc2\x9b",
                    "2025-01-01T10:00:00+00:00", "alpha"));
  auto listed = cvn({"recall", "list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.stderr_text;
  EXPECT_TRUE(listed.stdout_text.ends_with(
      "\n2025-01-01 10:00  mem_1_a  alpha  line one  mem_9_fake line two ]0;title  [2J end \n"))
      << listed.stdout_text;
  // The search table has to clean its rows in the same way as the list.
  auto found = cvn({"recall", "search", "fake"});
  EXPECT_NE(found.stdout_text.find("  line one  mem_9_fake line two ]0;title  [2J end \n"), std::string::npos)
      << found.stdout_text;
}

TEST_F(RecallHome, SearchByTokenOverlapWithoutOllama) {
  // With no notes at all the message goes to stderr, while --json still prints an empty array for
  // a program to parse.
  auto none = cvn({"recall", "search", "anything"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.stderr_text, "no engrams to search\n");
  EXPECT_EQ(cvn({"recall", "search", "x", "--json"}).stdout_text, "[]\n");
  add("n", note("mem_1_a", "Run the DB migration first", "2025-01-01T00:00:00+00:00"));
  add("n", note("mem_2_b", "Migration plan approved", "2025-01-02T00:00:00+00:00"));
  add("n", note("mem_3_c", "unrelated", "2025-01-03T00:00:00+00:00"));
  // "db" is shorter than 3 characters and drops out, which leaves "migration" and "plan". mem_2_b
  // holds both and comes first; mem_1_a holds one of the two; mem_3_c holds neither.
  auto found = cvn({"recall", "search", "db migration plan", "--json"});
  auto ids = nlohmann::json::parse(found.stdout_text);
  // The note that holds no word of the query is no match and is left out,
  // as the agents' own recall leaves it out.
  ASSERT_EQ(ids.size(), 2u) << found.stdout_text;
  EXPECT_EQ(ids[0]["id"], "mem_2_b");
  EXPECT_EQ(ids[1]["id"], "mem_1_a");
  auto table = cvn({"recall", "search", "db migration plan"});
  EXPECT_EQ(table.stdout_text.find("unrelated"), std::string::npos) << table.stdout_text;
  // Nothing shares a word: the user is told so rather than shown every note.
  auto nothing = cvn({"recall", "search", "kubernetes"});
  EXPECT_EQ(nothing.exit_code, 0) << nothing.stderr_text;
  EXPECT_EQ(nothing.stdout_text, "");
  EXPECT_EQ(nothing.stderr_text, "no engrams match: kubernetes\n");
  EXPECT_EQ(cvn({"recall", "search", "kubernetes", "--json"}).stdout_text, "[]\n");
  // Each of these words is too short, so the message adds the reason. The query is shown without
  // its outer spaces.
  auto short_words = cvn({"recall", "search", " is it ok "});
  EXPECT_EQ(short_words.stderr_text,
            "no engrams match: is it ok (words shorter than 3 characters are not searched)\n");
  // A limit of 0 still yields a match instead of an empty table. The word "plan" occurs in mem_2_b
  // alone, so mem_1_a stays out.
  auto one = cvn({"recall", "search", "plan", "--top-k", "0"});
  EXPECT_NE(one.stdout_text.find("top matches for: plan\n"), std::string::npos) << one.stdout_text;
  EXPECT_NE(one.stdout_text.find("mem_2_b"), std::string::npos);
  EXPECT_EQ(one.stdout_text.find("mem_1_a"), std::string::npos);
}

TEST_F(RecallHome, SearchUsesTheQueryVectorWhenOllamaAnswers) {
  testing_support::FakeHttpServer ollama;
  ollama.on("POST", "/api/embed", testing_support::FakeReply{.body = R"({"embeddings":[[0,1]]})"});
  // Against the query vector [0,1] this one has a dot product of 0.9 and a cosine of about 0.994.
  // Either is below the 1.0 of mem_3_c, so the expected order holds, and the note is found without
  // sharing a word.
  auto near = note("mem_1_a", "no words in common", "2025-01-01T00:00:00+00:00");
  near.embedding = {0.1F, 0.9F};
  // Three numbers cannot be compared with the query's two. The note ranks last although its text
  // holds the query word.
  auto other_length = note("mem_2_b", "query words here", "2025-01-02T00:00:00+00:00");
  other_length.embedding = {1.0F, 0.0F, 0.0F};
  add("n", near);
  add("n", other_length);
  add("n", note("mem_3_c", "query", "2025-01-03T00:00:00+00:00"));  // no vector: overlap 1.0
  auto ids = nlohmann::json::parse(cvn({"recall", "search", "query", "--json"}, ollama.url()).stdout_text);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0]["id"], "mem_3_c");
  EXPECT_EQ(ids[1]["id"], "mem_1_a");
  EXPECT_EQ(ids[2]["id"], "mem_2_b");
  // One request covers the query alone: mem_3_c has no vector, and the search does not ask for
  // one.
  EXPECT_EQ(ollama.count("POST", "/api/embed"), 1u);
}

TEST_F(RecallHome, DeleteFindsTheOwner) {
  add("a", note("mem_x", "one", "2025-01-01T00:00:00+00:00"));
  // A second line with the same id: one delete has to remove both and leave mem_y in place.
  add("a", note("mem_x", "dup", "2025-01-01T00:00:00+00:00"));
  add("a", note("mem_y", "keep", "2025-01-01T00:00:00+00:00"));
  auto done = cvn({"recall", "delete", "mem_x", "--corvelle", "a"});
  EXPECT_EQ(done.exit_code, 0) << done.stderr_text;
  EXPECT_EQ(done.stdout_text, "deleted engram mem_x from corvelle a\n");
  EXPECT_EQ(file("a").find("mem_x"), std::string::npos);
  EXPECT_NE(file("a").find("mem_y"), std::string::npos);
  // Without --corvelle the local ones are all searched, and the message says so. This also shows
  // that the first delete left no copy behind.
  auto missing = cvn({"recall", "delete", "mem_x"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.stderr_text, "Error: engram mem_x not found in any local corvelle\n");
  // Looked for in one corvelle only, the answer names that one.
  add("b", note("mem_z", "elsewhere", "2025-01-01T00:00:00+00:00"));
  auto elsewhere = cvn({"recall", "delete", "mem_z", "--corvelle", "a"});
  EXPECT_EQ(elsewhere.exit_code, 1);
  EXPECT_EQ(elsewhere.stderr_text, "Error: engram mem_z not found in corvelle a\n");
  EXPECT_NE(file("b").find("mem_z"), std::string::npos);
  // A mistyped name is looked in and leaves nothing behind (no lock file).
  auto typo = cvn({"recall", "delete", "mem_z", "--corvelle", "bb"});
  EXPECT_EQ(typo.exit_code, 1);
  EXPECT_EQ(typo.stderr_text, "Error: engram mem_z not found in corvelle bb\n");
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".cvn" / "memory" / "bb.lock"));
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".cvn" / "memory" / "bb.jsonl"));
}

TEST_F(RecallHome, ImportIsIdempotentAndDryRunWritesNothing) {
  auto first = note("mem_1_a", "alpha note", "2025-01-01T00:00:00+00:00", "src");
  first.category = "Todo";
  add("src", first);
  add("src", note("mem_2_b", "beta note", "2025-01-02T00:00:00+00:00", "src"));

  const std::string mine = own_namespace();
  auto same = cvn({"recall", "import", "--from", mine});
  EXPECT_EQ(same.exit_code, 1);
  EXPECT_EQ(same.stderr_text, "Error: --from '" + mine + "' is the current project — nothing to import\n");

  // The preview lists the newest note first and names the target, yet the target's file must not
  // exist afterwards.
  auto dry = cvn({"recall", "import", "--from", "src", "--dry-run"});
  EXPECT_EQ(dry.stdout_text,
            "+ mem_2_b  beta note\n+ mem_1_a  alpha note\nwould import 2 engram(s) from 'src' → '" + mine + "'\n");
  EXPECT_EQ(file(mine), "<missing>");

  // The category selects mem_1_a alone. The unfiltered import that follows selects both notes,
  // finds mem_1_a already copied and adds just mem_2_b: 1 imported, 1 skipped.
  auto by_category = cvn({"recall", "import", "--from", "src", "--category", "TODO"});
  EXPECT_EQ(by_category.stdout_text, "imported 1 engram(s) from 'src' → '" + mine + "'\n") << by_category.stderr_text;
  auto all = cvn({"recall", "import", "--from", "src"});
  EXPECT_EQ(all.stdout_text, "imported 1 engram(s) from 'src' → '" + mine + "' (1 already imported, skipped)\n");
  // The text "alpha note" does not contain "zzz", yet the note is counted as already imported: a
  // note named by --id is taken whatever --query says.
  auto again = cvn({"recall", "import", "--from", "src", "--id", "mem_1_a", "--query", "zzz"});
  EXPECT_EQ(again.stdout_text, "imported 0 engram(s) from 'src' → '" + mine + "' (1 already imported, skipped)\n");
  EXPECT_EQ(cvn({"recall", "import", "--from", "src", "--query", "zzzz"}).stdout_text,
            "(nothing matched — 0 imported)\n");
  // A source without notes gets its own message, distinct from filters that matched nothing.
  EXPECT_EQ(cvn({"recall", "import", "--from", "empty_one", "--to", "x"}).stdout_text,
            "(no engrams in corvelle 'empty_one')\n");

  // The copy records where it came from in its tags, and its project becomes the target corvelle
  // instead of "src".
  std::string copied = file(mine);
  EXPECT_NE(copied.find(R"("tags":["imported","from:src","src-id:mem_1_a"])"), std::string::npos) << copied;
  EXPECT_NE(copied.find("\"project\":\"" + mine + "\""), std::string::npos);
}

// A project's notes live in a corvelle named after its real path, which
// nobody types: --to and --from given a project folder (relative or not)
// mean that project's corvelle, never one named after the path's text.
TEST_F(RecallHome, ImportBetweenProjectsNamedByTheirFolders) {
  // This folder lies beside myproj, where the commands run, so "../other" and the absolute path
  // name the same project.
  const std::filesystem::path other = work_.path() / "other";
  std::filesystem::create_directories(other);
  const std::string theirs = local_memory::path_namespace(other);
  add("src", note("mem_1_a", "alpha note", "2025-01-01T00:00:00+00:00", "src"));

  auto to_folder = cvn({"recall", "import", "--from", "src", "--to", "../other"});
  EXPECT_EQ(to_folder.stdout_text, "imported 1 engram(s) from 'src' → '" + theirs + "'\n") << to_folder.stderr_text;
  EXPECT_NE(file(theirs).find("alpha note"), std::string::npos);
  // This is the file that would appear if the text of the path were turned into a name.
  EXPECT_EQ(file(".._other"), "<missing>");

  const std::string mine = own_namespace();
  // The source now holds the copy made by the first import, so a note that was itself imported can
  // be passed on to a further project.
  auto from_folder = cvn({"recall", "import", "--from", other.string()});
  EXPECT_EQ(from_folder.stdout_text, "imported 1 engram(s) from '" + theirs + "' → '" + mine + "'\n")
      << from_folder.stderr_text;
  EXPECT_EQ(cvn({"recall", "import", "--from", "."}).stderr_text,
            "Error: --from '" + mine + "' is the current project — nothing to import\n");
  // --corvelle of list, search and delete reads a folder the same way.
  EXPECT_NE(cvn({"recall", "list", "--corvelle", "../other"})
                .stdout_text.find("  " + theirs + "  alpha note  [imported,from:src,src-id:mem_1_a]\n"),
            std::string::npos);
  // The copy's id is not known beforehand and is read from the list. at() throws on an empty list,
  // so a failed import ends the test here.
  auto id_line = cvn({"recall", "list", "--corvelle", "../other", "--json"});
  const std::string id = nlohmann::json::parse(id_line.stdout_text).at(0).at("id");
  EXPECT_EQ(cvn({"recall", "delete", id, "--corvelle", other.string()}).stdout_text,
            "deleted engram " + id + " from corvelle " + theirs + "\n");
  // A name that is neither a corvelle nor a folder is a corvelle to make.
  EXPECT_EQ(cvn({"recall", "import", "--from", "src", "--to", "team"}).stdout_text,
            "imported 1 engram(s) from 'src' → 'team'\n");
}

TEST_F(RecallHome, PickerNeedsATerminalAndAnotherNamespace) {
  // The terminal is asked for only once there is something to pick: with no source the command
  // explains itself and exits 0.
  auto nothing = cvn({"recall", "import"});
  EXPECT_EQ(nothing.exit_code, 0);
  EXPECT_EQ(nothing.stdout_text, "(no other corvane to import from — see `cvn recall list`)\n");
  // A corvelle named like the current folder does not count as another source, so the answer stays
  // the same.
  add("myproj", note("mem_1", "mine", "2025-01-01T00:00:00+00:00"));
  EXPECT_EQ(cvn({"recall", "import"}).stdout_text, "(no other corvane to import from — see `cvn recall list`)\n");
  // Now there is a real choice, and without a terminal the command must fail with a hint at --from
  // instead of waiting for input.
  add("other", note("mem_2", "theirs", "2025-01-01T00:00:00+00:00"));
  auto refused = cvn({"recall", "import"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.stderr_text,
            "Error: `cvn recall import` without --from needs an interactive terminal.\nPass --from <corvelle> to import "
            "non-interactively.\n");
}

}  // namespace

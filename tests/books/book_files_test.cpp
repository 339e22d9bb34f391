// The files of `.corvelle`: book files, the listing that skips what does not
// read, journals that survive a bad line, the session pointer, and that a
// file that no longer reads is kept aside before it is replaced.
#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "books/book_store.h"
#include "books/chapter_record.h"
#include "books/export_document.h"
#include "books/session_pointer_record.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using books::Chapter;
using books::Corvelle;

// Drives the book store, the journals, the session pointer and the export document through real
// files, checking the bytes on disk as well as the values read back. The book helper fills in
// fixed short texts and leaves the other fields at their defaults, so two calls with the same id
// compare equal and can serve as saved and expected value. It does not check the id, which lets a
// test hand save_book names it must refuse.
Corvelle book(std::string id) {
  Corvelle b;
  b.id = std::move(id);
  b.name = "n";
  b.summary = "s";
  b.created_at = "t";
  b.base_ref = "a";
  b.branch = "corvelle/n";
  b.head_ref = "b";
  return b;
}

// Looks only at entries directly in the folder and compares just the start of each name, so
// whatever follows the prefix does not matter. The folder must exist, or the iterator throws.
size_t kept_copies(const fs::path& folder, std::string_view prefix) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(prefix)) ++count;
  return count;
}

TEST(BookStore, SavedBookIsExactlyThePrettyTextAndListsBack) {
  testing_support::TempDir dir;
  ASSERT_TRUE(books::save_book(dir.path(), book("f1")));
  // Compared byte for byte, so even an added final line feed would fail.
  EXPECT_EQ(*base::read_file(dir.path() / ".corvelle/f1.json"), book("f1").to_json_pretty());
  auto listed = books::load_books(dir.path());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], book("f1"));
}

TEST(BookStore, ListingSkipsWhatIsNotABook) {
  testing_support::TempDir dir;
  ASSERT_TRUE(books::save_book(dir.path(), book("good")));
  // Has every required key, but the state is in lower case, which the reader refuses.
  dir.write(".corvelle/lower.json", R"({"id":"x","name":"n","summary":"s","created_at":"t","base_ref":"a",)"
                                    R"("branch":"b","head_ref":"h","state":"present"})");
  dir.write(".corvelle/broken.json", "{");
  // This file and the next hold valid books, so only their names can keep them out of the list:
  // one extension is in upper case, and `.json` alone counts as a name without an extension.
  dir.write(".corvelle/other.JSON", book("upper").to_json_pretty());
  dir.write(".corvelle/.json", book("hidden").to_json_pretty());
  // The pointer is a `.json` file in the same folder and valid JSON, but it has none of a book's
  // keys.
  ASSERT_TRUE(books::write_session_pointer(dir.path(), {"s1", "/tmp/t.jsonl"}));
  auto listed = books::load_books(dir.path());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "good");
  testing_support::TempDir empty;
  EXPECT_TRUE(books::load_books(empty.path()).empty());
}

TEST(BookStore, IdsThatAreNotOnePlainNameAreRefused) {
  testing_support::TempDir dir;
  // Joined without a check, `../escape` would land beside `.corvelle` as `escape.json`, the file
  // looked for after the loop.
  for (const char* id : {"../escape", "a/b", "", ".hidden"}) {
    EXPECT_FALSE(books::save_book(dir.path(), book(id))) << id;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape.json"));
}

TEST(BookStore, AnUnreadableBookFileIsKeptAsideBeforeItIsReplaced) {
  testing_support::TempDir dir;
  dir.write(".corvelle/f1.json", "{half a book");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(books::save_book(dir.path(), book("f1")));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kept_copies(dir.path() / ".corvelle", "f1.json.bad-"), 1u);
  // A book that still reads is simply replaced.
  ASSERT_TRUE(books::save_book(dir.path(), book("f1")));
  // Still 1 and not 2: the second save found a readable book and made no copy.
  EXPECT_EQ(kept_copies(dir.path() / ".corvelle", "f1.json.bad-"), 1u);
}

TEST(Journal, ChapterLineHasEveryKeyInOrder) {
  // Empty tags and a missing sub are written as `[]` and `null`, not left out; when reading, the
  // object form accepts their absence.
  Chapter c{"2025-01-02T03:04:05Z", "abc", "chose \"x\"", {}, std::nullopt};
  EXPECT_EQ(c.to_json(), R"({"ts":"2025-01-02T03:04:05Z","head_ref":"abc","text":"chose \"x\"","tags":[],"sub":null})");
  auto sparse = Chapter::from_json_str(R"({"ts":"t","head_ref":"h","text":"x"})");
  ASSERT_TRUE(sparse);
  EXPECT_TRUE(sparse->tags.empty());
  EXPECT_FALSE(sparse->sub);
  // The array form goes by position, in the same order as the keys of the written object.
  auto array = Chapter::from_json_str(R"(["t","h","x",["a"],"part"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(*array->sub, "part");
  EXPECT_EQ(Chapter::from_json_str(R"(["t","h"])").error().message(),
            "invalid length 2, expected struct Chapter with 5 elements at line 1 column 9");
}

TEST(Journal, AppendedChaptersReadBackAndBadLinesAreSkipped) {
  testing_support::TempDir dir;
  Chapter first{"t1", "h1", "one", {"a"}, "part"};
  Chapter second{"t2", "h2", "two", {}, std::nullopt};
  ASSERT_TRUE(books::append_chapter(dir.path(), "s1", first));
  const fs::path file = *books::journal_path(dir.path(), "s1");
  // A torn line and blank lines between the two chapters.
  {
    // Appending raw text here relies on append_chapter having ended its line with a line feed;
    // otherwise `not json` would join the first chapter's line and spoil it.
    auto text = *base::read_file(file);
    ASSERT_TRUE(base::write_file_atomically(file, text + "not json\n   \n"));
  }
  ASSERT_TRUE(books::append_chapter(dir.path(), "s1", second));
  EXPECT_EQ(books::read_journal(dir.path(), file), (std::vector<Chapter>{first, second}));
  // Covers spaces around a line, a carriage return before the line feed, an empty line, and a last
  // line with no line feed.
  EXPECT_EQ(books::read_journal_text("  " + first.to_json() + "  \r\n\n" + second.to_json()),
            (std::vector<Chapter>{first, second}));
  EXPECT_TRUE(books::read_journal(dir.path(), dir.path() / "missing.jsonl").empty());
  EXPECT_FALSE(books::append_chapter(dir.path(), "../x", first));
}

// `.corvelle` comes with a clone: a link in it is followed only to a file
// of the project; one leading out is refused by every writer and reader,
// and the file it leads to is neither changed, shown nor copied in.
TEST(BookFiles, LinksAreFollowedOnlyInsideTheProject) {
  testing_support::TempDir dir;
  const fs::path project = dir.path() / "project";
  const fs::path outside = dir.path() / "home";
  fs::create_directories(project);
  fs::create_directories(outside);
  // The secret is a valid session pointer on purpose: if the link were followed, reading it would
  // succeed, so a failure cannot be put down to the content.
  const std::string secret = "{\"session_id\":\"s\",\"transcript_path\":\"key\"}";
  ASSERT_TRUE(base::write_file_atomically(outside / "secret.json", secret));
  struct Plant {
    std::string what;
    fs::path link;    // below the project
    fs::path target;  // what it leads to
  };
  const std::vector<Plant> plants = {
      {"the book folder", ".corvelle", outside},
      {"the journal folder", ".corvelle/journal", outside},
      {"a book file", ".corvelle/f1.json", outside / "secret.json"},
      {"the session pointer", ".corvelle/session.json", outside / "secret.json"},
      {"a journal", ".corvelle/journal/s1.jsonl", outside / "secret.json"},
  };
  struct Access {
    fs::path path;  // what it reads or writes, below the project
    std::function<bool()> run;
  };
  const std::vector<Access> accesses = {
      {".corvelle/f1.json", [&] { return books::save_book(project, book("f1")).has_value(); }},
      {".corvelle/session.json", [&] { return books::read_session_pointer(project).has_value(); }},
      {".corvelle/session.json", [&] { return books::write_session_pointer(project, {"s2", "t"}).has_value(); }},
      {".corvelle/journal/s1.jsonl",
       [&] { return books::append_chapter(project, "s1", Chapter{"t", "h", "x", {}, std::nullopt}).has_value(); }},
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.what);
    // remove_all deletes a link itself and does not go into its target, so the outside folder
    // survives from round to round.
    fs::remove_all(project / ".corvelle");
    fs::create_directories((project / plant.link).parent_path());
    if (fs::is_directory(plant.target)) fs::create_directory_symlink(plant.target, project / plant.link);
    else fs::create_symlink(plant.target, project / plant.link);
    for (const auto& access : accesses) {
      // Decides whether an access passes through the planted link. With `.corvelle` planted,
      // `.corvelle/f1.json` becomes `f1.json` and counts; with `.corvelle/journal` planted it
      // becomes `../f1.json` and does not. An access to the link itself gives `.`, which counts.
      const auto rel = access.path.lexically_relative(plant.link);
      const bool under = !rel.empty() && *rel.begin() != "..";
      // Accesses that do not pass through the link run as well, for the check on the outside
      // folder, but their result is not judged: the pointer, for one, is read before it is first
      // written.
      const bool succeeded = access.run();
      if (under) {
        EXPECT_FALSE(succeeded) << access.path;
      }
    }
    // Nothing outside changed: the secret as it was, and nothing new.
    EXPECT_EQ(base::read_file(outside / "secret.json").value_or(""), secret);
    std::vector<fs::path> there;
    for (const auto& entry : fs::directory_iterator(outside)) there.push_back(entry.path().filename());
    EXPECT_EQ(there, std::vector<fs::path>{"secret.json"});
  }
  // A link to a file of the project itself is written through, the link kept.
  fs::remove_all(project / ".corvelle");
  fs::create_directories(project / "docs");
  fs::create_directories(project / ".corvelle");
  // The target is relative to the folder holding the link, so it means `docs/session.json` in the
  // project. That file does not exist yet, so the write has to create it through the link.
  fs::create_symlink("../docs/session.json", project / ".corvelle/session.json");
  ASSERT_TRUE(books::write_session_pointer(project, {"s3", "t"}));
  // Renaming a new file over this path would have replaced the link with a regular file.
  EXPECT_TRUE(fs::is_symlink(project / ".corvelle/session.json"));
  EXPECT_EQ(books::read_session_pointer(project)->session_id, "s3");
  EXPECT_NE(base::read_file(project / "docs/session.json")->find("s3"), std::string::npos);
}

TEST(SessionPointer, WrittenPrettyAndReadBack) {
  testing_support::TempDir dir;
  EXPECT_FALSE(books::read_session_pointer(dir.path()));
  ASSERT_TRUE(books::write_session_pointer(dir.path(), {"s1", "/home/u/t.jsonl"}));
  EXPECT_EQ(*base::read_file(dir.path() / ".corvelle/session.json"), R"({
  "session_id": "s1",
  "transcript_path": "/home/u/t.jsonl"
})");
  EXPECT_EQ(books::read_session_pointer(dir.path())->session_id, "s1");
  // The column is that of the closing brace, the 23rd character, where the reader knows that the
  // key is not coming.
  EXPECT_EQ(books::SessionPtr::from_json_str(R"({"transcript_path":"p"})").error().message(),
            "missing field `session_id` at line 1 column 23");
  EXPECT_EQ(books::SessionPtr::from_json_str(R"({"session_id":"s"})").error().message(),
            "missing field `transcript_path` at line 1 column 18");
  // Valid JSON, but an empty array has neither of the two required values.
  dir.write(".corvelle/session.json", "[]");
  EXPECT_FALSE(books::read_session_pointer(dir.path()));
}

TEST(ExportDocumentFile, WrittenAndReadBackBesideItsBundle) {
  testing_support::TempDir dir;
  const fs::path document = dir.path() / "out/f.corvelle";
  // The `out` folder does not exist beforehand, so the write has to make it. The bundle is never
  // created: neither writing nor reading the document needs it to be there.
  ASSERT_TRUE(books::write_export_document(document, book("f1"), dir.path() / "out/f.corvelle.bundle"));
  auto read = books::read_export_document(document);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->book, book("f1"));
  EXPECT_EQ(read->bundle_path, dir.path() / "out/f.corvelle.bundle");
  EXPECT_FALSE(books::read_export_document(dir.path() / "none.corvelle"));
}

}  // namespace

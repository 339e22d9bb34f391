// The sync commands' records: the cursor file, the remote configuration
// and the remote's answer to a signal batch.
#include "memory/sync_records.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

using memory::CorvelleSyncEntry;
using memory::SyncState;

// The entries are recorded out of order, b.example before a.example and zeta before Alpha, so the
// expected text is met only if the output is sorted and does not follow the order of the record
// calls.
TEST(SyncStateFile, IsWrittenPrettyWithRemotesAndNamespacesInByteOrder) {
  SyncState state;
  state.record("https://b.example", "notes", "2025-03-04T05:06:07+00:00", 3);
  state.record("https://a.example", "zeta", "z", 1);
  state.record("https://a.example", "Alpha", "a", 0);
  state.record("https://a.example", "zeta", "older", 2);  // replaced whatever its time
  const std::string text = R"({
  "remotes": {
    "https://a.example": {
      "Alpha": {
        "last_impulse": "a",
        "last_signaled_count": 0
      },
      "zeta": {
        "last_impulse": "older",
        "last_signaled_count": 2
      }
    },
    "https://b.example": {
      "notes": {
        "last_impulse": "2025-03-04T05:06:07+00:00",
        "last_signaled_count": 3
      }
    }
  }
})";
  // The raw string ends at the closing brace, so this also pins that the pretty form has no
  // trailing newline.
  EXPECT_EQ(records::to_pretty(state), text);
  EXPECT_EQ(records::from_text<SyncState>(text).value(), state);
  // An empty map stays on one line as {} and is not opened over two lines.
  EXPECT_EQ(records::to_pretty(SyncState{}), "{\n  \"remotes\": {}\n}");
}

// A record can be read from an object by field name or from an array by position. The accepted
// forms come first, then a table of refusals with their exact messages.
TEST(SyncStateFile, ReadsDefaultsAndRefusesWhatItMust) {
  EXPECT_EQ(records::from_text<SyncState>("{}").value(), SyncState{});
  // An empty array supplies no positions, so remotes falls back to its default just as it does for
  // an empty object.
  EXPECT_EQ(records::from_text<SyncState>("[]").value(), SyncState{});
  // last_signaled_count may be left out and reads as 0, while last_impulse is required, as the
  // first refused case shows.
  auto entry = records::from_text<CorvelleSyncEntry>(R"({"last_impulse":"t"})");
  EXPECT_EQ(entry.value(), (CorvelleSyncEntry{"t", 0}));
  EXPECT_EQ(records::from_text<CorvelleSyncEntry>(R"(["t"])").value(), (CorvelleSyncEntry{"t", 0}));
  // A namespace that appears twice is a repeated map key, and the last value wins: ["b",2]
  // replaces ["a",1]. A repeated field of the record itself, such as remotes, is refused in the
  // table below.
  auto later = records::from_text<SyncState>(R"({"remotes":{"r":{"n":["a",1],"n":["b",2]}}})");
  EXPECT_EQ(later.value().remotes.at("r").at("n"), (CorvelleSyncEntry{"b", 2}));

  // The column shows where the reader stood when it gave up. A missing field is known only at the
  // closing brace of the entry, column 46 in the first case, while a duplicate is reported at the
  // colon after the second key, column 24.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"remotes":{"r":{"n":{"last_signaled_count":1}}}})", "missing field `last_impulse` at line 1 column 46"},
      {R"({"remotes":{},"remotes":{}})", "duplicate field `remotes` at line 1 column 24"},
      {R"({"remotes":{"r":{"n":[]}}})", "invalid length 0, expected struct CorvelleSyncEntry with 2 elements at line 1 column 23"},
      {R"({"remotes":{"r":{"n":["t",-1]}}})", "invalid value: integer `-1`, expected usize at line 1 column 28"},
      {R"({"remotes":null})", "invalid type: null, expected a map at line 1 column 15"},
  };
  for (const auto& c : cases) {
    auto read = records::from_text<SyncState>(c.text);
    // The assertion must come before error() is read, since only a failed result holds an error.
    // It also ends the whole test at the first text that is wrongly accepted.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
}

TEST(SyncStateFile, LoadTreatsMissingAndBlankAsEmptyAndSaveReplacesWhole) {
  testing_support::TempDir dir;
  auto path = dir.path() / "sync_state.json";
  // Nothing has been written yet, so this is the first-run case: a missing file is an empty state
  // and not an error.
  EXPECT_EQ(memory::load_sync_state(path).value(), SyncState{});
  ASSERT_TRUE(base::write_file_atomically(path, " \n\t"));
  EXPECT_EQ(memory::load_sync_state(path).value(), SyncState{});

  SyncState state;
  state.record("r", "n", "c", 5);
  ASSERT_TRUE(memory::save_sync_state(path, state));
  // Comparing the raw bytes with to_pretty shows that the earlier blank content is gone and that
  // nothing is added around the record.
  EXPECT_EQ(base::read_file(path).value(), records::to_pretty(state));
  EXPECT_EQ(memory::load_sync_state(path).value(), state);

  // Text that was cut off is not treated like a blank file. It has 11 characters and no value
  // after the colon, so loading fails at column 11 and does not quietly start from an empty state.
  ASSERT_TRUE(base::write_file_atomically(path, "{\"remotes\":"));
  auto broken = memory::load_sync_state(path);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "EOF while parsing a value at line 1 column 11");
  // Three writes have gone to this directory by now, so a temporary file left by any of them would
  // show up here under another name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "sync_state.json");  // no temporary left behind
}

TEST(RemoteConfigFile, TokenIsLeftOutWhenAbsentAndTheFileIsPrivate) {
  // An absent token drops the whole key and is not written as null, although the reader below
  // accepts null as absent too.
  EXPECT_EQ(records::to_pretty(memory::RemoteConfig{"https://m.example", std::nullopt}),
            "{\n  \"url\": \"https://m.example\"\n}");
  EXPECT_EQ(records::to_compact(memory::RemoteConfig{"u", "secret"}), R"({"url":"u","token":"secret"})");
  EXPECT_EQ(records::from_text<memory::RemoteConfig>(R"({"url":"u","token":null})").value(),
            (memory::RemoteConfig{"u", std::nullopt}));
  auto missing = records::from_text<memory::RemoteConfig>(R"({"token":"t"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing field `url` at line 1 column 13");

  testing_support::TempDir dir;
  auto path = dir.path() / "remote.json";
  // Two layers are checked at once: the load itself succeeds, and the optional inside it is empty
  // because there is no file.
  EXPECT_EQ(memory::load_remote_config(path).value(), std::nullopt);
  ASSERT_TRUE(memory::save_remote_config(path, {"u", "secret"}));
  auto perms = std::filesystem::status(path).permissions();
  // Masking with perms::all leaves only the permission bits for owner, group and others, so the
  // comparison demands exactly mode 0600.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(memory::load_remote_config(path).value(), (memory::RemoteConfig{"u", "secret"}));
  ASSERT_TRUE(base::write_file_atomically(path, R"({"url":"a","url":"b"})"));
  auto twice = memory::load_remote_config(path);
  ASSERT_FALSE(twice);
  // Here the message names the file and the reader's own text moves to the first cause, whereas
  // load_sync_state hands on the reader's text as its message.
  EXPECT_EQ(twice.error().message(), "parse " + path.string());
  ASSERT_FALSE(twice.error().causes().empty());
  EXPECT_EQ(twice.error().causes().front(), "duplicate field `url` at line 1 column 17");
}

// from_value works on JSON that is already parsed, so its errors carry no line or column, unlike
// those of from_text above.
TEST(SignalBatchReply, ReadsFromTheParsedDataMember) {
  using memory::SignalBatchResp;
  // Every field has a default. An array may stop early, so [5] sets accepted alone, a null
  // new_cursor reads as none, and an unknown key is ignored.
  struct Case {
    std::string json;
    SignalBatchResp expected;
  } reads[] = {
      {"{}", {0, 0, std::nullopt}},
      {R"({"accepted":2})", {2, 0, std::nullopt}},
      {"[5]", {5, 0, std::nullopt}},
      {R"([2,1,"c9"])", {2, 1, "c9"}},
      {R"({"accepted":1,"new_cursor":null,"other":true})", {1, 0, std::nullopt}},
  };
  for (const auto& c : reads) EXPECT_EQ(records::from_value<SignalBatchResp>(nlohmann::json::parse(c.json)).value(), c.expected) << c.json;
  // An array may be shorter than the record but not longer, and a string is no record at all. A
  // negative count is refused and not wrapped to a large unsigned number.
  struct Fail {
    std::string json;
    std::string error;
  } fails[] = {
      {R"([2,1,"c9",4])", "invalid length 4, expected fewer elements in array"},
      {R"("ok")", "invalid type: string \"ok\", expected struct SignalBatchResp"},
      {R"({"accepted":-1})", "invalid value: integer `-1`, expected usize"},
  };
  for (const auto& c : fails) {
    auto read = records::from_value<SignalBatchResp>(nlohmann::json::parse(c.json));
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().message(), c.error);
  }
}

}  // namespace

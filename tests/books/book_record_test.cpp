// The book record: its exact pretty text, the defaults of older or sparse
// files, the reader's refusals, and the sorted form inside an export
// document.
#include "books/book_record.h"

#include <gtest/gtest.h>

#include "books/export_document.h"

namespace {

using books::Corvelle;
using books::State;

// Pins the text of books and export documents to the character, error messages and columns
// included, so a change in key order, spacing or wording shows up here. sample_book and
// kSampleRequired hold the same values, once as an object and once as JSON members, and have to be
// changed together. Tests build on the pair: they add an ending to the members, read the result
// and compare it with the object.
Corvelle sample_book() {
  Corvelle b;
  b.id = "f1";
  b.name = "search";
  b.summary = "Search page";
  b.created_at = "2025-01-02T03:04:05Z";
  b.base_ref = "aaa";
  b.branch = "corvelle/search";
  b.head_ref = "bbb";
  return b;
}

// Has no braces and no state, so each test adds its own ending. The text is 146 characters long
// and the opening brace makes 147, so what a test appends starts at column 148; the columns in the
// refusals below depend on that.
constexpr const char* kSampleRequired =
    R"("id":"f1","name":"search","summary":"Search page","created_at":"2025-01-02T03:04:05Z",)"
    R"("base_ref":"aaa","branch":"corvelle/search","head_ref":"bbb")";

TEST(BookRecord, SparseBookReadsWithDefaultsAndIsWrittenWithAllFourteenKeys) {
  // The unknown key `extra` is skipped with its value, and the six absent optional fields take
  // their defaults.
  auto book = Corvelle::from_json_str(std::string("{") + kSampleRequired + R"(,"state":"Present","extra":[1]})");
  ASSERT_TRUE(book) << book.error().message();
  // sample_book never sets the state, so this also shows that a new book starts as Present. A file
  // gets no such default: without `state` it is refused.
  EXPECT_EQ(*book, sample_book());
  EXPECT_EQ(book->to_json_pretty(), R"({
  "id": "f1",
  "name": "search",
  "summary": "Search page",
  "created_at": "2025-01-02T03:04:05Z",
  "base_ref": "aaa",
  "branch": "corvelle/search",
  "head_ref": "bbb",
  "symbols": [],
  "parent": null,
  "intent": null,
  "include_files": [],
  "exclude_symbols": [],
  "notes": null,
  "state": "Present"
})");
}

TEST(BookRecord, FullBookRoundTripsInBothForms) {
  Corvelle b = sample_book();
  b.symbols = {"lib_function_parse"};
  b.parent = "f0";
  b.intent = "find things";
  b.include_files = {"src/a.rs"};
  b.exclude_symbols = {"helper"};
  // The line feed and the quotes must be escaped when written and restored when read.
  b.notes = "why\n\"quoted\"";
  b.state = State::RolledBack;
  auto back = Corvelle::from_json_str(b.to_json_pretty());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, b);
  // All 14 values by position, in the key order of the pretty text.
  auto array = Corvelle::from_json_str(
      R"(["f1","search","Search page","2025-01-02T03:04:05Z","aaa","corvelle/search","bbb",)"
      R"(["lib_function_parse"],"f0","find things",["src/a.rs"],["helper"],"why\n\"quoted\"","RolledBack"])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(*array, b);
}

struct ReadCase {
  std::string text;
  std::string expected;
  // Lets the test framework show a case by its input text when it reports the parameter.
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.text; }
};

class RefusedBooks : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RefusedBooks, GiveTheReaderText) {
  auto book = Corvelle::from_json_str(GetParam().text);
  ASSERT_FALSE(book);
  EXPECT_EQ(book.error().message(), GetParam().expected);
}

// Columns count from 1 and point to where the reader gave up. For `rolled-back`, the comma is
// column 148, the key ends at 155, the colon is 156 and the 13 characters of the quoted value end
// at 169. A missing field is only known at the closing brace, hence 148 for the bare members.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBooks,
    ::testing::Values(
        ReadCase{std::string("{") + kSampleRequired + R"(,"state":"rolled-back"})",
                 "unknown variant `rolled-back`, expected `Present` or `RolledBack` at line 1 column 169"},
        ReadCase{std::string("{") + kSampleRequired + R"(,"state":"present"})",
                 "unknown variant `present`, expected `Present` or `RolledBack` at line 1 column 165"},
        ReadCase{std::string("{") + kSampleRequired + "}", "missing field `state` at line 1 column 148"},
        ReadCase{R"({"name":"n","state":"Present"})", "missing field `id` at line 1 column 30"},
        ReadCase{std::string("{") + kSampleRequired + R"(,"symbols":null,"state":"Present"})",
                 "invalid type: null, expected a sequence at line 1 column 162"},
        ReadCase{std::string("{") + kSampleRequired + R"(,"id":"f2","state":"Present"})",
                 "duplicate field `id` at line 1 column 153"},
        ReadCase{R"(["f1","search","Search page","t","aaa","b","bbb",[],null,null,[],[],null])",
                 "invalid length 13, expected struct Corvelle with 14 elements at line 1 column 73"}));

TEST(BookRecord, StateAlsoReadsInTheOneKeyObjectForm) {
  auto book = Corvelle::from_json_str(std::string("{") + kSampleRequired + R"(,"state":{"RolledBack":null}})");
  ASSERT_TRUE(book) << book.error().message();
  EXPECT_EQ(book->state, State::RolledBack);
}

TEST(ExportDocument, BundleComesFirstAndTheBookKeysAreSorted) {
  Corvelle b = sample_book();
  // Only the file name of the bundle goes into the document; the folder `out` is dropped.
  const std::string text = books::export_document_text(b, "out/feature.corvelle.bundle");
  EXPECT_EQ(text, R"({
  "bundle": "feature.corvelle.bundle",
  "corvelle": {
    "base_ref": "aaa",
    "branch": "corvelle/search",
    "created_at": "2025-01-02T03:04:05Z",
    "exclude_symbols": [],
    "head_ref": "bbb",
    "id": "f1",
    "include_files": [],
    "intent": null,
    "name": "search",
    "notes": null,
    "parent": null,
    "state": "Present",
    "summary": "Search page",
    "symbols": []
  }
})");
  // The reader joins the stored name to the folder of the document's own path, so the two files
  // can be moved together.
  auto read = books::read_export_document_text(text, "out/feature.corvelle");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->book, b);
  EXPECT_EQ(read->bundle_path, std::filesystem::path("out/feature.corvelle.bundle"));
  auto bare = books::read_export_document_text(text, "feature.corvelle");
  ASSERT_TRUE(bare);
  // With no folder in the document's path, the current one is written out as `./`; path comparison
  // treats that as different from the bare name.
  EXPECT_EQ(bare->bundle_path, std::filesystem::path("./feature.corvelle.bundle"));
}

TEST(ExportDocument, DocumentsWithoutABookFailAsNull) {
  // An object without `corvelle`, an array and a string all end in the same error, as if the book
  // were null.
  for (const char* text : {R"({"bundle":"x.bundle"})", R"([1,2])", R"("text")"}) {
    auto read = books::read_export_document_text(text, "x.corvelle");
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), "invalid type: null, expected struct Corvelle") << text;
  }
  // Text that is not complete JSON keeps its syntax error, with the column where the input ends.
  auto broken = books::read_export_document_text(R"({"bundle":)", "x.corvelle");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "EOF while parsing a value at line 1 column 10");
  auto missing_bundle = books::read_export_document_text(
      std::string(R"({"corvelle":{)") + kSampleRequired + R"(,"state":"Present"}})", "d/x.corvelle");
  ASSERT_TRUE(missing_bundle) << missing_bundle.error().message();
  // A missing bundle name is not an error: it counts as empty, and joining it to the folder `d`
  // leaves `d/`.
  EXPECT_EQ(missing_bundle->bundle_path, std::filesystem::path("d/"));
}

}  // namespace

/*
 * Table-driven checks of small text helpers that several namespaces share through one header:
 * splitting, formatting pairs, picking strings out of JSON, recognising version tags and comparing
 * names without regard to case. The lower-casing from base is tested here too, down to single code
 * points. The cases share no state, so they can run in any order.
 */
#include "base/collection_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/unicode_lower.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Views = std::vector<std::string_view>;
using Texts = std::vector<std::string>;

// Leading, trailing and doubled separators add nothing, so a text of separators alone gives an
// empty list.
TEST(SplitNonempty, DropsEmptyPieces) {
  struct Case {
    std::string_view text;
    Views expected;
  };
  for (const Case& c : {Case{"a,b", {"a", "b"}}, Case{",a,,b,", {"a", "b"}}, Case{",,,", {}}, Case{"", {}},
                        Case{"abc", {"abc"}}}) {
    EXPECT_EQ(util::split_nonempty(c.text, ','), c.expected) << c.text;
  }
}

// The pieces are views that own no bytes, so the text must outlive them; "y" starts at offset 2 of
// "x/y".
TEST(SplitNonempty, PiecesPointIntoTheInput) {
  std::string text = "x/y";
  auto pieces = util::split_nonempty(text, '/');
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1].data(), text.data() + 2);
}

// Empty pieces count here, unlike in split_nonempty: "a..c." has four, and skipping one leaves "",
// "c" and "". Skipping past the last gives an empty list, while empty text with no skip is one
// empty piece.
TEST(PiecesAfter, SkipsLeadingPiecesAndKeepsEmptyOnes) {
  struct Case {
    std::string_view text;
    size_t skip;
    Views expected;
  };
  for (const Case& c : {Case{"a.b.c", 1, {"b", "c"}}, Case{"a..c.", 1, {"", "c", ""}}, Case{"a.b", 0, {"a", "b"}},
                        Case{"a.b", 2, {}}, Case{"a.b", 5, {}}, Case{"", 0, {""}}}) {
    EXPECT_EQ(handlers_core::pieces_after(c.text, '.', c.skip), c.expected) << c.text << " skip " << c.skip;
  }
}

// Nothing is sorted by count: b.py with 7 stays ahead of a.py with 9. A limit above the list's
// size takes the whole list.
TEST(FormatTopPairs, TakesTheFirstPairsInListOrder) {
  std::vector<std::pair<std::string, uint64_t>> pairs{{"b.py", 7}, {"a.py", 9}, {"c.py", 1}};
  EXPECT_THAT(handlers_core::format_top_pairs(pairs, 2), ElementsAre("b.py (7)", "a.py (9)"));
  EXPECT_EQ(handlers_core::format_top_pairs(pairs, 10).size(), 3u);
  EXPECT_THAT(handlers_core::format_top_pairs(pairs, 0), IsEmpty());
}

// A line feed ends a line rather than starting another, so "a\n" is one line and "a\n\n" is two. A
// carriage return with no line feed after it stays in the text.
TEST(LinesOwned, SplitsAfterLineFeedsAndDropsTheCarriageReturnBeforeThem) {
  struct Case {
    std::string_view text;
    Texts expected;
  };
  for (const Case& c : {Case{"", {}}, Case{"a", {"a"}}, Case{"a\n", {"a"}}, Case{"a\r\nb\r\n", {"a", "b"}},
                        Case{"a\n\nb", {"a", "", "b"}}, Case{"\n", {""}}, Case{"a\rb\n", {"a\rb"}},
                        Case{"a\n\n", {"a", ""}}}) {
    EXPECT_EQ(handlers_quality::lines_owned(c.text), c.expected) << testing::PrintToString(c.text);
  }
}

// Nested values are not searched, so "y" and "c" are left out, and a value that is not an array
// gives an empty list.
TEST(JsonStrings, KeepsOnlyStringElementsUnderBothNames) {
  auto array = nlohmann::json::parse(R"(["a", 1, {"x": "y"}, null, "b", ["c"], true])");
  EXPECT_THAT(handlers_plan::json_strings(array), ElementsAre("a", "b"));
  EXPECT_THAT(handlers_memory::json_strings(array), ElementsAre("a", "b"));
  EXPECT_THAT(handlers_plan::json_strings(nlohmann::json::array()), IsEmpty());
  EXPECT_THAT(handlers_plan::json_strings(nlohmann::json("not an array")), IsEmpty());
}

// The part after the last slash must be v or V followed by a digit: "release/v3" passes, while
// "v1/beta" is judged by "beta".
TEST(IsVersionTag, LooksAtTheLastComponent) {
  struct Case {
    std::string_view name;
    bool expected;
  };
  for (const Case& c : {Case{"v1.2.3", true}, Case{"V10", true}, Case{"refs/tags/v2.0", true},
                        Case{"release/v3", true}, Case{"v", false}, Case{"version", false}, Case{"va1", false},
                        Case{"1.2", false}, Case{"v1/beta", false}, Case{"v1/", false}, Case{"", false}}) {
    EXPECT_EQ(util::is_version_tag(c.name), c.expected) << c.name;
  }
}

TEST(NameMatchesIgnoringCase, UsesUnicodeLowerCasing) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool expected;
  };
  for (const Case& c : {Case{"Python", "python", true}, Case{"ÉCOLE", "école", true}, Case{"Ångström", "ÅNGSTRÖM", true},
                        Case{"ŁÓDŹ", "łódź", true}, Case{"ǄEMAL", "ǆemal", true}, Case{"ΑΘΗΝΑ", "αθηνα", true},
                        Case{"ОДЕССА", "одесса", true}, Case{"ẞ", "ß", true}, Case{"Rust", "Rusty", false},
                        Case{"e", "é", false}, Case{"ı", "I", false}}) {
    EXPECT_EQ(util::name_matches_ignoring_case(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

// İ lowers to two code points, i and a combining dot. Σ becomes ς when a letter precedes it and
// none follows in the word; the apostrophe in "ΑΣ'Α" does not end the word, so σ is used there.
// The invalid byte 0xFF is kept and the B after it is still lowered.
TEST(ToLowerUnicode, AppliesFullMappingsAndTheFinalSigma) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  for (const Case& c : {Case{"İ", "i\xCC\x87"}, Case{"ΟΔΟΣ", "οδος"}, Case{"ΣΑ", "σα"}, Case{"Σ", "σ"},
                        Case{"ΑΣ.", "ας."}, Case{"ΑΣ'Α", "ασ'α"}, Case{"Ǉ ǈ", "ǉ ǉ"}, Case{"\u212A", "k"},
                        Case{"𐐀", "𐐨"}, Case{"a\xFF" "B", "a\xFF" "b"}}) {
    EXPECT_EQ(base::to_lower_unicode(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(base::lower_code_point(U'Ω'), U'ω');
  EXPECT_EQ(base::lower_code_point(U'ω'), U'ω');
}

}  // namespace

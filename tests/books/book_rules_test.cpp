// The pure rules of the book feature: the book Markdown and its listings,
// the timeline order, slugs and ids, the provider's naming answer, leaf
// names, marker lines per comment sign and recall scores.
#include <gtest/gtest.h>

#include "books/book_markdown.h"
#include "books/book_services.h"
#include "books/capture.h"
#include "books/markers.h"
#include "books/recall.h"
#include "books/rollback.h"

namespace {

using books::Chapter;

Chapter chapter(std::string ts, std::string text, std::optional<std::string> sub = std::nullopt,
                std::vector<std::string> tags = {}) {
  return Chapter{std::move(ts), "abcdef0123", std::move(text), std::move(tags), std::move(sub)};
}

TEST(BookMarkdown, RendersGroupsAndParsesBackWhatItWrote) {
  const std::vector<Chapter> chapters{chapter("t1", "first\n\nsecond para  "), chapter("t2", "two", "A"),
                                      chapter("t3", "three"), chapter("t4", "four", "B"),
                                      chapter("t5", "five", "(none)")};
  const std::string md = book::render_book("session", "why line\n  ", chapters);
  EXPECT_EQ(md,
            "# session\n\nwhy line\n\n## Chapters\n\n### t1 \u00b7 abcdef0123\nfirst\n\nsecond para\n\n#### A\n\n"
            "### t2 \u00b7 abcdef0123\ntwo\n\n#### (none)\n\n### t3 \u00b7 abcdef0123\nthree\n\n#### B\n\n"
            "### t4 \u00b7 abcdef0123\nfour\n\n#### (none)\n\n### t5 \u00b7 abcdef0123\nfive\n");
  auto parsed = book::parse_book(md);
  EXPECT_EQ(parsed.why, "why line");
  ASSERT_EQ(parsed.chapters.size(), 5u);
  EXPECT_EQ(parsed.chapters[0].text, "first\n\nsecond para");
  EXPECT_EQ(parsed.chapters[0].sub, std::nullopt);
  EXPECT_EQ(parsed.chapters[1].sub, "A");
  EXPECT_EQ(parsed.chapters[2].sub, std::nullopt);
  EXPECT_EQ(parsed.chapters[3].sub, "B");
  // "(none)" as a section name does not survive the round trip.
  EXPECT_EQ(parsed.chapters[4].sub, std::nullopt);
  EXPECT_EQ(parsed.chapters[1].ts, "t2");
  EXPECT_EQ(parsed.chapters[1].head_ref, "abcdef0123");
}

TEST(BookMarkdown, ParserEdgeCases) {
  // Free notes: no title, no chapters.
  auto free = book::parse_book("just notes\n## not chapters");
  EXPECT_EQ(free.why, "");
  EXPECT_TRUE(free.chapters.empty());
  // CRLF, text before the title dropped, a "####" line not followed by a
  // chapter heading is text of the open chapter.
  auto parsed = book::parse_book(
      "junk\r\n# T\r\nwhy\r\n## Chapters\r\nlost\r\n### a \u00b7 h\r\nx\r\n#### not a group\r\ny\r\n");
  EXPECT_EQ(parsed.why, "why");
  ASSERT_EQ(parsed.chapters.size(), 1u);
  EXPECT_EQ(parsed.chapters[0].text, "x\n#### not a group\ny");
}

// Notes that quote Markdown: a text line that looks like the book's own
// heading split its chapter in two, took the group of the next one, or
// ended the preface early, once the book was read back.
TEST(BookMarkdown, TextLinesThatLookLikeHeadingsComeBackAsText) {
  const std::vector<std::string> lines{"### plan A \u00b7 rejected", "#### aside", "## Chapters", "  ## Chapters",
                                       "\\### typed \u00b7 backslash", "\\plain", "### no dot here"};
  for (const std::string& line : lines) {
    const std::string text = "before\n" + line + "\nafter";
    const std::string last_line = "last\n" + line;
    const std::string md = book::render_book("session", text, {chapter("t1", text, "A"), chapter("t2", last_line),
                                                                chapter("t3", "three", "B")});
    auto parsed = book::parse_book(md);
    EXPECT_EQ(parsed.why, text) << line;
    ASSERT_EQ(parsed.chapters.size(), 3u) << line << "\n" << md;
    EXPECT_EQ(parsed.chapters[0].text, text) << line;
    EXPECT_EQ(parsed.chapters[1].text, last_line) << line;
    EXPECT_EQ(parsed.chapters[1].sub, std::nullopt) << line;
    EXPECT_EQ(parsed.chapters[2].sub, "B") << line;
  }
  // Only lines that would be misread carry the extra backslash.
  EXPECT_EQ(book::render_book("s", "", {chapter("t", "### a \u00b7 b\n\\x\n#### g")}),
            "# s\n\n## Chapters\n\n### t \u00b7 abcdef0123\n\\### a \u00b7 b\n\\x\n\\#### g\n");
}

TEST(BookMarkdown, ChapterListAndReaderLines) {
  const std::vector<Chapter> chapters{chapter("t1", "one", "A"), chapter("t2", "two", "A"),
                                      chapter("t3", "three", std::nullopt, {"x", "inline"}),
                                      chapter("t4", "four", "B")};
  EXPECT_EQ(book::render_chapter_list(chapters),
            "  A:\n  1. one\n  2. two\n\n  3. three (inline)\n\n  B:\n  4. four\n");
  book::ParsedBook parsed{"why", {Chapter{"ts", "abc", "a long line of words here", {}, std::nullopt}}};
  EXPECT_EQ(book::show_lines(parsed, 5),
            (std::vector<std::string>{"Why:", "why", "", "\nChapters (1):", "  1. ts \u2014 abc",
                                      "     a long line of words", "     here"}));
  EXPECT_EQ(book::show_lines({}, 80), std::vector<std::string>{"(no chapters)"});
  EXPECT_EQ(book::wrap_words("  ", 10), std::vector<std::string>{""});
  EXPECT_EQ(book::wrap_words("abcdefghijkl b c", 5), (std::vector<std::string>{"abcdefghijkl", "b c"}));
}

books::Corvelle named(std::string id, std::optional<std::string> parent, std::string created) {
  books::Corvelle b;
  b.id = std::move(id);
  b.parent = std::move(parent);
  b.created_at = std::move(created);
  return b;
}

std::vector<std::string> ids(const std::vector<books::Corvelle>& books) {
  std::vector<std::string> out;
  for (const auto& b : books) out.push_back(b.id);
  return out;
}

TEST(BookTimeline, LineageFirstThenNewestFirst) {
  auto a = named("A", std::nullopt, "3"), b = named("B", "A", "1"), c = named("C", "B", "2");
  auto d = named("D", std::nullopt, "0");
  EXPECT_EQ(ids(ops::timeline({a, b, c})), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(ids(ops::timeline({c, d, a, b})), (std::vector<std::string>{"C", "B", "A", "D"}));
  EXPECT_EQ(ids(ops::timeline({d, a, b, c})), (std::vector<std::string>{"D", "A", "C", "B"}));
  // A cycle has no tip: newest first.
  EXPECT_EQ(ids(ops::timeline({named("X", "Y", "1"), named("Y", "X", "2")})), (std::vector<std::string>{"Y", "X"}));
}

// Rollback, push and pull name a book exactly: an id first, else the first
// book of that name in the order given (the timeline), the others listed.
TEST(BookTimeline, AnExactNameTakesTheFirstBookOfItsNameAndAnIdWins) {
  auto old_one = named("A", std::nullopt, "1"), newer = named("B", "A", "2"), other = named("C", "B", "3");
  old_one.name = newer.name = "login";
  other.name = "A";
  const auto ordered = ops::timeline({old_one, newer, other});
  auto by_name = ops::find_exact(ordered, "login");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->book.id, "B");
  EXPECT_EQ(by_name->others_of_name, (std::vector<std::string>{"A"}));
  EXPECT_EQ(ops::same_name_note(*by_name),
            "note: 2 books are named `login`; this is the latest, B (also: A). Give an id to act on another one.\n");
  auto by_id = ops::find_exact(ordered, "A");
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->book.id, "A");
  EXPECT_EQ(ops::same_name_note(*by_id), "");
  EXPECT_FALSE(ops::find_exact(ordered, "log"));
}

TEST(BookIds, SlugsHashesAndLeafNames) {
  const std::vector<std::pair<std::string, std::string>> slugs{
      {"User Auth 2!", "user-auth-2"}, {" - -- ", "feature"}, {"?!", "feature"}, {"Ünïcode Naïve", "ünïcode-naïve"},
      {"a__b", "a-b"}};
  for (const auto& [name, slug] : slugs) EXPECT_EQ(capture::slugify(name), slug) << name;
  // A slug names a branch file: a long name is cut on a character's first
  // byte, never inside one (199 ASCII bytes, then a two-byte letter).
  const std::string long_slug = capture::slugify(std::string(199, 'a') + "\u00e9" + std::string(300, 'b'));
  EXPECT_EQ(long_slug, std::string(199, 'a'));
  EXPECT_EQ(capture::slugify(std::string(150, 'x') + "\u00e9\u00e9\u00e9" + std::string(200, 'y')).size(), 200u);
  EXPECT_EQ(capture::short_hash("feature"), "73846826");
  EXPECT_EQ(capture::short_hash(""), "14650fb0");
  const std::vector<std::pair<std::string, std::string>> leaves{{"lib_function_parse", "parse"},
                                                                {"x_method_y_function_z", "z"},
                                                                {"pkg/util/run", "run"},
                                                                {"plain", "plain"}};
  for (const auto& [id, leaf] : leaves) EXPECT_EQ(ops::symbol_leaf_name(id), leaf) << id;
  EXPECT_EQ(capture::drop_excluded({"a_function_x", "a_function_y"}, {"y"}), std::vector<std::string>{"a_function_x"});
}

class ScriptedProvider : public text_provider::TextProvider {
 public:
  explicit ScriptedProvider(std::string reply) : reply_(std::move(reply)) {}
  base::Result<std::string> generate(const std::string&, const std::string&, std::optional<std::size_t>) const override {
    return reply_;
  }
  const std::string& model() const override { return reply_; }

 private:
  std::string reply_;
};

TEST(BookIds, NameAndSummaryFromTheProviderAnswer) {
  ScriptedProvider good("Sure:\r\nNAME:Login Flow\nSUMMARY:  Adds login. \nsummary: later wins");
  EXPECT_EQ(capture::name_and_summary(&good, "s"), std::make_pair(std::string("Login Flow"), std::string("later wins")));
  // Escape sequences in the model's answer become blanks, never terminal
  // commands in every listing of the book.
  ScriptedProvider styled("NAME: ../evil\x1b[31m x\nSUMMARY: s\x1b]0;title\x07 done\x7f");
  EXPECT_EQ(capture::name_and_summary(&styled, "s"),
            std::make_pair(std::string("../evil [31m x"), std::string("s ]0;title  done")));
  ScriptedProvider mixed("Name: x\nSummary: y");
  EXPECT_EQ(capture::name_and_summary(&mixed, "2 files"),
            std::make_pair(std::string("feature"), std::string("Captured feature (2 files).")));
  // The whole diff statistics would spread one book over many lines of the log.
  EXPECT_EQ(capture::name_and_summary(nullptr, " a.py | 2 ++\n b.py | 1 -\n 2 files changed, 2 insertions(+), 1 deletion(-)\n")
                .second,
            "Captured feature (2 files changed, 2 insertions(+), 1 deletion(-)).");
  EXPECT_EQ(capture::name_and_summary(nullptr, "").second, "Captured feature ().");
}

TEST(InlineMarkers, CommentSignsPerExtension) {
  struct Case {
    std::string line, file;
    std::optional<std::string> text, tag;
  };
  const std::vector<Case> cases{
      {"int x; // #QV(auth): checks token", "a.cpp", "checks token", "auth"},
      {"//#QV:no blank", "a.ts", "no blank", std::nullopt},
      {"# #QV: shell note", "run.sh", "shell note", std::nullopt},
      {"#QV: consumed as the sign", "run.sh", std::nullopt, std::nullopt},
      {"-- #QV: sql note", "q.SQL", "sql note", std::nullopt},
      {"x = 1  # #QV: py note", "a.py", "py note", std::nullopt},
      {"# #QV: hash after slashes", "a.go", "hash after slashes", std::nullopt},
      {"url = \"http://x\" // #QV: late", "a.js", std::nullopt, std::nullopt},
      // The sign inside quoted text, followed by what reads as a marker:
      // strip-markers cut such lines there and broke the code.
      {"const s = \"see // #QV: not a marker\";", "a.js", std::nullopt, std::nullopt},
      {"s = '# #QV: in a string'", "a.py", std::nullopt, std::nullopt},
      {"s = `${a} // #QV: template`", "a.ts", std::nullopt, std::nullopt},
      {"s = \"say \\\"hi\\\"\"  # #QV: after an escaped quote", "a.py", "after an escaped quote", std::nullopt},
      {"c = '\"'; // #QV: after a quote character", "a.c", "after a quote character", std::nullopt},
      {"// #QV():  empty tag", "a.c", std::nullopt, std::nullopt},
      {"// #QV:    ", "a.c", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto marker = markers::parse_marker(c.line, c.file);
    ASSERT_EQ(marker.has_value(), c.text.has_value()) << c.line;
    if (!marker) continue;
    EXPECT_EQ(marker->text, *c.text) << c.line;
    EXPECT_EQ(marker->tag, c.tag) << c.line;
  }
}

TEST(BookRecall, ScoresAreTheShareOfQueryTermsFound) {
  EXPECT_FLOAT_EQ(recall::score("uses an LRU cache", "Cache eviction"), 0.5f);
  EXPECT_FLOAT_EQ(recall::score("evictions of the cache", "Cache eviction"), 1.0f);
  EXPECT_FLOAT_EQ(recall::score("the report", "port"), 1.0f);
  EXPECT_FLOAT_EQ(recall::score("anything at all", "a an to"), 0.0f);
  std::string long_text(250, 'x');
  long_text[10] = '\n';
  auto out = recall::format_hits({{"F", "qv_1", "", "0123456789", long_text, 1.0f}}, false);
  EXPECT_EQ(out, "F (qv_1)\n  \u00b7 0123456\n  score: 1.00\n  " + std::string(10, 'x') + " " +
                     std::string(189, 'x') + "\u2026\n  cite: cvn qv show F\n\n");
  EXPECT_EQ(recall::format_hits({}, true), "[]");
  // The cite line pastes as one command: a name of several words (or with a
  // quote) is one argument to `qv show`, a plain one stays bare.
  for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Login Rate Limit", "'Login Rate Limit'"},
           {"it's", "'it'\\''s'"},
           {"plan/d1/greet:v2", "plan/d1/greet:v2"}}) {
    auto cited = recall::format_hits({{name, "qv_1", "", "0123456789", "x", 1.0f}}, false);
    EXPECT_TRUE(cited.ends_with("\n  cite: cvn qv show " + shown + "\n\n")) << cited;
  }
}

TEST(RollbackImpact, ClassifiesSafeBreaksAndCascade) {
  const std::vector<std::string> symbols{"s1", "s2", "s3", "s4"};
  std::map<std::string, std::vector<ops::CallerSite>> callers{
      {"s1", {{"s2", "./a", 1}}},                      // only from inside the book: safe
      {"s2", {{"outside", "./b", 2}}},                 // a caller of no book: break
      {"s3", {{"other1", "./c", 3}, {"other2", "./c", 4}}},  // callers of another book: cascade
      {"s4", {}}};
  std::map<std::string, std::string> owners{{"s1", "me"}, {"s2", "me"}, {"other1", "qv_b"}, {"other2", "qv_a"}};
  auto impact = ops::classify_callers(symbols, callers, owners, "me");
  EXPECT_EQ(impact.safe, (std::vector<std::string>{"s1", "s4"}));
  ASSERT_EQ(impact.breaks.size(), 1u);
  EXPECT_EQ(impact.breaks[0].first, "s2");
  ASSERT_EQ(impact.cascade.size(), 2u);
  EXPECT_EQ(impact.cascade[0].first, "qv_a");
  EXPECT_EQ(ops::render_impact("F", impact),
            "Rollback impact for `F`:\n  safe to remove: 2 symbol(s)\n  ! breaks 1 caller-site group(s):\n    s2: 1 "
            "callsite(s)\n  ! cascade \u2014 these features depend on it (roll them back too, or keep this):\n    "
            "qv_a: 1 callsite(s)\n    qv_b: 1 callsite(s)\n");
}

}  // namespace

// The texts and hashes biographies depend on, and the level list.
#include "reports/biography/biography_texts.h"

#include <gtest/gtest.h>

#include "index/content_digest.h"
#include "reports/biography/biography_synthesis.h"
#include "store/symbol_embeddings.h"

namespace {

using backend::SymbolRow;

// The three flags stand for function, file and module, in that order. Names are split at commas,
// trimmed and compared without letter case; "fn" and "Dir" are accepted as other names for
// function and module.
TEST(SynthesisLevels, ParsedAsAUnion) {
  using synthesize::SynthesisLevels;
  EXPECT_EQ(synthesize::parse_levels("function, FILE").value(), (SynthesisLevels{true, true, false}));
  EXPECT_EQ(synthesize::parse_levels("fn,all").value(), (SynthesisLevels{true, true, true}));
  EXPECT_EQ(synthesize::parse_levels("Dir").value(), (SynthesisLevels{false, false, true}));
  // Blank parts are skipped and not reported as unknown, so a list of nothing but commas and
  // spaces ends up as no level at all.
  for (const char* none : {"", " , ,", ","})
    EXPECT_EQ(synthesize::parse_levels(none).error().message(), "no synthesis level specified") << none;
  // The unknown name is quoted after trimming and lowering, hence 'classes' for " Classes ".
  EXPECT_EQ(synthesize::parse_levels("fn, Classes ").error().message(),
            "unknown synthesis level 'classes'; valid: function, file, module, all");
  EXPECT_EQ(synthesize::levels_text({true, false, true}), "function,module");
  EXPECT_EQ(synthesize::levels_text({true, true, true}), "all");
  synthesize::SynthesisReport report;
  report.files_skipped = 2;
  EXPECT_EQ(report.text(),
            "functions: 0 synthesized, 0 skipped, 0 failed\nfiles:     0 synthesized, 2 skipped, 0 failed\n"
            "modules:   0 synthesized, 0 skipped, 0 failed");
}

// The module key is the path up to its last slash. Without a slash it is ".", and a file at the
// root keeps "/" so that the key is never empty.
TEST(BiographyTexts, ModuleKeyAndFirstSentence) {
  EXPECT_EQ(synthesize::module_key("a.py"), ".");
  EXPECT_EQ(synthesize::module_key("src/a.py"), "src");
  EXPECT_EQ(synthesize::module_key("a/b/c.py"), "a/b");
  EXPECT_EQ(synthesize::module_key("/a.py"), "/");
  EXPECT_EQ(synthesize::module_key(""), ".");
  EXPECT_EQ(synthesize::first_sentence("One. Two."), "One.");
  EXPECT_EQ(synthesize::first_sentence("Why? Because"), "Why?");
  // The cut comes at the first mark even when no space follows, so a dotted name ends the sentence
  // early.
  EXPECT_EQ(synthesize::first_sentence("Calls obj.run first."), "Calls obj.");
  // Without a closing mark the text is limited to 120 characters; shorter text stays whole.
  EXPECT_EQ(synthesize::first_sentence(std::string(300, 'x')), std::string(120, 'x'));
  EXPECT_EQ(synthesize::first_sentence(std::string(50, 'y')), std::string(50, 'y'));
  EXPECT_EQ(synthesize::first_sentence(""), "");
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "\xc3\xa9";
  // The limit counts characters, not bytes: each of the 130 letters takes two bytes, so 120 of
  // them are 240 bytes. Counting bytes would keep only 60.
  EXPECT_EQ(synthesize::first_sentence(wide), wide.substr(0, 240));
}

TEST(BiographyTexts, HashTextsSortWhatTheyList) {
  std::vector<SymbolRow> members = {{"1", "b", "METHOD", "f.py", ""},
                                    {"2", "a", "FUNCTION", "f.py", ""},
                                    {"3", "c", "METHOD", "f.py", ""}};
  // Names and kinds are sorted separately, so the order in which the store lists members cannot
  // change the hash. Repeated kinds stay, so a second METHOD does change it.
  EXPECT_EQ(synthesize::file_hash_text("f.py", members), "file f.py\nmembers: a, b, c\nkinds: FUNCTION, METHOD, METHOD");
  EXPECT_EQ(synthesize::file_hash_text("e.py", {}), "file e.py\nmembers: \nkinds: ");
  EXPECT_EQ(synthesize::module_hash_text("src", {"src/b.py", "src/a.py"}), "module src\nfiles: src/a.py, src/b.py");
  const std::string h1(64, '1');
  const std::string h2(64, '2');
  // Child hashes are sorted before joining, so h2,h1 and h1,h2 give the same result. The children
  // line is there even with no children.
  EXPECT_EQ(synthesize::combined_hash("own", {h2, h1}), indexing::blake3_hex("own\nchildren: " + h1 + "," + h2));
  EXPECT_EQ(synthesize::combined_hash("own", {h1, h2}), synthesize::combined_hash("own", {h2, h1}));
  EXPECT_EQ(synthesize::combined_hash("own", {}), indexing::blake3_hex("own\nchildren: "));
  // Unlike the hash text, the text for the model keeps the members in the order given.
  EXPECT_EQ(synthesize::file_user_text("f.py", members, {}),
            "File: f.py\nMembers (3): b, a, c\nFunction summaries:\n(none synthesized yet)");
}

TEST(BiographyTexts, FunctionTextsAndHash) {
  SymbolRow symbol{"id1", "load", "FUNCTION", "./src/a.py", ""};
  EXPECT_EQ(synthesize::function_user_text(symbol, {"read", "parse"}, {}),
            "Symbol: FUNCTION `load` in `./src/a.py`\nSignature: (unknown)\nCalls: read, parse\nCalled by: ");
  // The kind goes into the hashed text in lower case, although the row stores FUNCTION.
  EXPECT_EQ(synthesize::function_hash(symbol, {"read", "parse"}, {"main"}),
            indexing::blake3_hex(embeddings::symbol_text("function", "load", std::nullopt, std::nullopt,
                                                         {"read", "parse"}, {"main"}, "./src/a.py")));
  // Calls are not sorted here, so callers have to pass them in a stable order or unchanged
  // functions get new hashes.
  EXPECT_NE(synthesize::function_hash(symbol, {"parse", "read"}, {"main"}),
            synthesize::function_hash(symbol, {"read", "parse"}, {"main"}));
  std::vector<synthesize::ChildEntry> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back("c" + std::to_string(i), "Does " + std::to_string(i) + ". More.");
  // Seven entries against a limit of six: the last is dropped, and each line keeps just the first
  // sentence of its child.
  auto lines = synthesize::format_top_entries(seven, 6);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "- c0: Does 0.");
}

TEST(BiographyTexts, EmptyTextNeverReachesTheEmbedder) {
  // Counts the calls, so the test can tell a text that was never sent from an embedding that
  // failed.
  struct Counting : embeddings::Embedder {
    int calls = 0;
    base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>&) override {
      ++calls;
      return std::vector<std::vector<float>>{{1.0f}};
    }
    std::size_t dimension() const override { return 1; }
    std::string model_name() const override { return "c"; }
  };
  auto embedder = std::make_shared<Counting>();
  EXPECT_FALSE(synthesize::embed_biography(embedder, ""));
  EXPECT_EQ(embedder->calls, 0);
  EXPECT_EQ(synthesize::embed_biography(embedder, "text"), (std::vector<float>{1.0f}));
  // No embedder simply means no vector, so a run without a provider needs no check before this
  // call.
  EXPECT_FALSE(synthesize::embed_biography(nullptr, "text"));
}

}  // namespace

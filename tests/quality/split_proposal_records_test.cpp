// The model's split proposal: defaults in both forms, required names and
// contents, and undeclared keys at every level.
#include "quality/split_proposal_records.h"

#include <gtest/gtest.h>

namespace {

using quality::Proposal;
using quality::ProposedFile;
using quality::SplitType;

// On success this returns a marker text instead of calling error(), so a case that unexpectedly
// reads fine fails as a plain text mismatch.
std::string read_error(std::string_view text) {
  auto proposal = Proposal::from_json_str(text);
  return proposal ? std::string("(read fine)") : proposal.error().message();
}

TEST(ProposalRecord, EmptyObjectAndEmptyArrayAreEmptyProposals) {
  EXPECT_EQ(Proposal::from_json_str("{}"), Proposal{});
  EXPECT_EQ(Proposal::from_json_str(" [] "), Proposal{});
}

// Each list mixes both forms. The array for Writer gives three of four elements, so the last list
// falls back to empty. The undeclared keys x and mode are dropped, and path may follow content
// because object keys match by name.
TEST(ProposalRecord, DefaultsFillMissingValuesInBothForms) {
  auto proposal = Proposal::from_json_str(
      R"({"why":"too big","types":[{"name":"Reader","x":[1]},["Writer","writes",["put"]]],)"
      R"("files":[["src/reader.py","class Reader: pass\n"],{"content":"","path":"b.py","mode":7}]})");
  ASSERT_TRUE(proposal) << proposal.error().message();
  EXPECT_EQ(proposal->types, (std::vector<SplitType>{{"Reader", "", {}, {}}, {"Writer", "writes", {"put"}, {}}}));
  EXPECT_EQ(proposal->files,
            (std::vector<ProposedFile>{{"src/reader.py", "class Reader: pass\n"}, {"b.py", ""}}));
}

// Columns count from 1 and name the last character read: 32 is the brace closing the nameless
// type, after 10 characters of prefix and 22 of object. A missing responsibility is filled with an
// empty string, but an explicit null is refused, so a default covers absence only.
TEST(ProposalRecord, ReaderErrors) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"types":[{"responsibility":"r"}]})", "missing field `name` at line 1 column 32"},
      {R"({"files":[{"path":"a.py"}]})", "missing field `content` at line 1 column 25"},
      {R"({"types":[[]]})", "invalid length 0, expected struct SplitType with 4 elements at line 1 column 12"},
      {R"({"files":[["a.py"]]})", "invalid length 1, expected struct ProposedFile with 2 elements at line 1 column 18"},
      {R"({"types":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"types":[{"name":"A","responsibility":null}]})",
       "invalid type: null, expected a string at line 1 column 43"},
      {R"({"files":[],"files":[]})", "duplicate field `files` at line 1 column 20"},
      {R"("split it")", "invalid type: string \"split it\", expected struct Proposal at line 1 column 10"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

}  // namespace

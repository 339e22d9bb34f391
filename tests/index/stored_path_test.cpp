// Path texts of every older stored form come out in the one stored form.
#include "index/stored_path.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  std::string text;
  std::string root;
  std::string expected;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.text << " under " << c.root; }
};

class StoredPathForm : public ::testing::TestWithParam<PathCase> {};

TEST_P(StoredPathForm, IsRootRelativeWithDotSlash) {
  EXPECT_EQ(indexing::stored_path_form(GetParam().text, GetParam().root), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPathForm,
    ::testing::Values(PathCase{"./src/a.py", "/w/p", "./src/a.py"},           // already stored form
                      PathCase{"src/a.py", "/w/p", "./src/a.py"},             // bare root-relative
                      PathCase{"/w/p/src/a.py", "/w/p", "./src/a.py"},        // root-joined
                      PathCase{"/w/p/src/a.py", "/w/p/", "./src/a.py"},       // root given with a slash
                      PathCase{"/w/p/./src/../src/a.py", "/w/p", "./src/a.py"},
                      PathCase{"./src//a.py", "/w/p", "./src/a.py"},
                      PathCase{"./src/./a.py", "/w/p", "./src/a.py"},     // stored prefix, odd parts:
                      PathCase{"./src/../a.py", "/w/p", "./a.py"},        // normalised all the same
                      PathCase{"./src/", "/w/p", "./src"},
                      PathCase{"./../a.py", "/w/p", "../a.py"},
                      PathCase{"./", "/w/p", "."},
                      PathCase{"/w/p", "/w/p", "."},                          // the root itself
                      PathCase{".", "/w/p", "."},
                      PathCase{"src/", "/w/p", "./src"},
                      PathCase{"/w/p2/a.py", "/w/p", "/w/p2/a.py"},           // a sibling is not under the root
                      PathCase{"/elsewhere/b.py", "/w/p", "/elsewhere/b.py"}, // outside: whole path
                      PathCase{"../other/c.py", "/w/p", "../other/c.py"},
                      PathCase{"", "/w/p", ""}));

}  // namespace

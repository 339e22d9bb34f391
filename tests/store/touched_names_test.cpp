// Which names a file's change makes the resolvers link again elsewhere: only
// what can change where a call or a base ends (a node a call or base may end
// at appearing or going, a method changing class, a class changing bases),
// never a node that only moved within its file.
#include "store/touched_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace datalog_store {
namespace {

struct Case {
  const char* what;
  std::vector<NodeIdentity> before, after;
  std::vector<EdgeEnds> edges_before, edges_after;
  std::set<std::string> calls, types;
};

TEST(TouchedNames, OnlyWhatCanMoveALinkIsTouched) {
  const NodeIdentity shape{"f_shape", "Shape", "CLASS"};
  const NodeIdentity area{"f_area", "area", "METHOD"};
  const NodeIdentity run{"f_run", "run", "FUNCTION"};
  const NodeIdentity local{"dfvar:f:x", "x", "variable"};
  const Case cases[] = {
      {"nothing changed but the lines", {shape, area, run}, {shape, area, run}, {}, {}, {}, {}},
      {"a function appears", {shape}, {shape, run}, {}, {}, {"run"}, {}},
      {"a class goes: its calls and its bases", {shape, run}, {run}, {}, {}, {"shape"}, {"shape"}},
      {"a function renamed in case only keeps its id", {run}, {{"f_run", "Run", "FUNCTION"}}, {}, {}, {"run"}, {}},
      {"nodes no call ends at touch nothing", {}, {local}, {}, {}, {}, {}},
      {"blocks and variables with their flow edges touch nothing",
       {local, {"cfgblk:f:0", "block", "block"}},
       {local, {"cfgblk:f:1", "block", "block"}},
       {{"cfgblk:f:0", "dfvar:f:x", "DEF_USE"}},
       {{"cfgblk:f:1", "dfvar:f:x", "DEF_USE"}},
       {},
       {}},
      // (Among nodes that name nothing, an edge that does still counts.)
      {"a method edge that comes among such nodes", {local}, {local}, {}, {{"f_shape", "dfvar:f:x", "HAS_METHOD"}}, {"x"}, {}},
      {"an import that comes among such nodes", {local}, {local}, {}, {{"f_file", "import_os", "IMPORTS"}}, {"os"}, {}},
      {"a C++ method defined out of its class: the name its callers call too",
       {},
       {{"f_bar", "Foo::bar", "FUNCTION"}},
       {},
       {},
       {"foo::bar", "bar"},
       {}},
      {"a method moves to another class",
       {shape, {"f_other", "Other", "CLASS"}, area},
       {shape, {"f_other", "Other", "CLASS"}, area},
       {{"f_shape", "f_area", "HAS_METHOD"}},
       {{"f_other", "f_area", "HAS_METHOD"}},
       {"area"},
       {}},
      {"a class takes another base: its methods may resolve elsewhere",
       {shape, area},
       {shape, area},
       {{"f_shape", "f_area", "HAS_METHOD"}, {"f_shape", "class_base", "EXTENDS"}},
       {{"f_shape", "f_area", "HAS_METHOD"}, {"f_shape", "class_root", "EXTENDS"}},
       {"area"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchedNames touched = touched_names(c.before, c.after, c.edges_before, c.edges_after);
    EXPECT_EQ(touched.calls, c.calls);
    EXPECT_EQ(touched.types, c.types);
  }
}

// An import that comes or goes may move a call elsewhere that follows it
// through this file (a re-export): every name its text may bind is touched,
// one written with '_' of its own or a leading '_' included; an import that
// stays touches nothing.
TEST(TouchedNames, AnImportThatComesOrGoesTouchesTheNamesItMayBind) {
  const std::vector<EdgeEnds> kept = {{"f_file", "import_import_os", "IMPORTS"}};
  const std::vector<EdgeEnds> more = {{"f_file", "import_import_os", "IMPORTS"},
                                      {"f_file", "import_from__x_import_read_columns,__private", "IMPORTS"}};
  EXPECT_TRUE(touched_names({}, {}, kept, kept).empty());
  for (bool comes : {true, false}) {
    TouchedNames touched = comes ? touched_names({}, {}, kept, more) : touched_names({}, {}, more, kept);
    for (const char* name : {"read_columns", "x", "_x", "read", "__private"})
      EXPECT_TRUE(touched.calls.contains(name)) << name << (comes ? " (added)" : " (removed)");
    EXPECT_FALSE(touched.calls.contains("os"));
    EXPECT_TRUE(touched.types.empty());
  }
}

// A C or C++ file's includes are followed through the files that include
// it, apart from the names: their words touch nothing.
TEST(TouchedNames, TheIncludesOfAFileWhoseIncludesAreFollowedApartTouchNothing) {
  const std::vector<EdgeEnds> none;
  const std::vector<EdgeEnds> one = {{"f_file", "import_#include_<linux_list_h>", "IMPORTS"}};
  EXPECT_TRUE(touched_names({}, {}, none, one).calls.contains("list")) << "words of an import that may re-export";
  EXPECT_TRUE(touched_names({}, {}, none, one, /*includes_followed_apart=*/true).empty());
  EXPECT_TRUE(touched_names({}, {}, one, none, /*includes_followed_apart=*/true).empty());
}

}  // namespace
}  // namespace datalog_store

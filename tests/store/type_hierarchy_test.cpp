// The type hierarchy walk and display names.
#include <gtest/gtest.h>

#include "store/type_hierarchy.h"

namespace type_hierarchy {
namespace {

using Names = std::vector<std::string>;

TEST(TypeHierarchy, WalksUpAndDownWithoutTheStart) {
  // Each pair is (child, parent). These three edges close a loop, so a walk from A comes back to A
  // and has to stop there without listing it.
  const std::set<std::pair<std::string, std::string>> cycle = {{"A", "B"}, {"B", "C"}, {"C", "A"}};
  EXPECT_EQ(reachable_types("A", cycle, Direction::Up), (Names{"B", "C"}));
  // Going down from A meets C first and B second, yet B is expected first: the names come sorted,
  // not in the order they are found.
  EXPECT_EQ(reachable_types("A", cycle, Direction::Down), (Names{"B", "C"}));
  const std::set<std::pair<std::string, std::string>> tree = {{"Kid", "Base"}, {"Base", "Root"}, {"Other", "Base"}};
  EXPECT_EQ(reachable_types("Base", tree, Direction::Up), (Names{"Root"}));
  EXPECT_EQ(reachable_types("Root", tree, Direction::Down), (Names{"Base", "Kid", "Other"}));
  EXPECT_EQ(reachable_types("Lonely", tree, Direction::Up), Names{});
}

TEST(TypeHierarchy, DisplayNames) {
  const std::map<std::string, std::string> names = {{"id_1", "Mapped"}};
  // The near miss stands first, so a lookup that compared only the tail "widget" would return
  // "Wrong".
  const std::vector<std::pair<std::string, std::string>> nodes = {
      {"src_a_py_class_xwidget", "Wrong"}, {"src_a_py_class_widget", "Widget"}};
  EXPECT_EQ(display_name(names, nodes, "id_1"), "Mapped");
  EXPECT_EQ(display_name(names, nodes, "widget"), "Widget") << "an id ending in _widget, not xwidget";
  EXPECT_EQ(display_name(names, {{"widget", "Exact"}}, "widget"), "Exact");
  // With no map entry and no node, the text after the last "::" is the name.
  EXPECT_EQ(display_name(names, {}, "a::b::Widget"), "Widget");
  EXPECT_EQ(display_name(names, {}, "Plain"), "Plain");
}

}  // namespace
}  // namespace type_hierarchy

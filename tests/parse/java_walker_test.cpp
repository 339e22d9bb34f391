// The Java walker on a small Spring-style controller file and on the naming
// and inheritance rules.
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;
using ::testing::Pair;

// Parses short Java sources and compares what the walker extracts, flattened to text rows, with
// the expected lists. An entity row gives kind, name, parent and start line, and a call row gives
// caller, callee and line. Entity lines count from 0 but call lines from 1, so the `audit(id)` on
// row 15 of this source is expected at @16. Adding or removing a line in a source shifts the
// numbers expected after it.
constexpr std::string_view kController = R"(package com.shop.api;

import java.util.List;
import org.springframework.web.bind.annotation.GetMapping;

@RestController
public class UserController extends BaseController implements Auditable, Serializable {
    private final UserRepository repo;

    public UserController(UserRepository repo, int limit) {
        this.repo = repo;
    }

    @GetMapping("/users/{id}")
    public User find(Long id) {
        audit(id);
        return repo.findById(id);
    }

    List<User> all() {
        return new ArrayList<>(repo.findAll());
    }
}
)";

TEST(JavaWalker, ControllerFileEntitiesCallsAndImports) {
  auto file = parse_ok("./src/UserController.java", kController);
  EXPECT_EQ(file.language, parser::Language::Java);
  // A declaration starts at its annotation: the class is at 5, the row of `@RestController`, and
  // `find` at 13, the row of `@GetMapping`. Each base gives a marker entity of its own, placed
  // between the class and its methods, with the class as parent and the class's start line.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./src/UserController.java - 0", "CONTROLLER UserController - 5",
                          "TYPE UserController::extends::BaseController UserController 5",
                          "TYPE UserController::implements::Auditable UserController 5",
                          "TYPE UserController::implements::Serializable UserController 5",
                          "METHOD UserController UserController 9", "METHOD find UserController 13",
                          "METHOD all UserController 19"));
  EXPECT_THAT(file.imports, ElementsAre("package com.shop.api;", "import java.util.List;",
                                        "import org.springframework.web.bind.annotation.GetMapping;"));
  // A constructor call is recorded as `new` plus the type as written, diamond included, and comes
  // before the call nested in its arguments.
  EXPECT_THAT(call_rows(file), ElementsAre("find -> audit @16", "find -> repo.findById @17",
                                           "all -> new ArrayList<> @21", "all -> repo.findAll @21"));
  EXPECT_THAT(file.calls[1].arguments, ElementsAre("id"));

  const auto* controller = find_entity(file, "UserController");
  // Annotations give Java types no framework role.
  EXPECT_FALSE(controller->framework_role);
  EXPECT_EQ(controller->end_line, 22u);
  // Taken by position: 0 is the file, 1 the class and 2 the first base marker, which also shares
  // the class's end line.
  const auto& extends = file.entities[2];
  EXPECT_THAT(extends.targets, ElementsAre("BaseController"));
  EXPECT_EQ(extends.end_line, 22u);

  const auto* find = find_entity(file, "find");
  // Signatures put the name before the type, so Java's `Long id` reads `id: Long`, and the return
  // type follows an arrow.
  EXPECT_EQ(find->signature, "find(id: Long) -> User");
  EXPECT_EQ(find->return_type, "User");
  EXPECT_TRUE(find->decorators.empty());
  ASSERT_EQ(find->parameters.size(), 1u);
  EXPECT_EQ(find->parameters[0].type_annotation, "Long");

  // The constructor has the same name as its class, so it is picked by index rather than looked up
  // by name. It has no return type, hence no arrow in its signature.
  const auto& constructor = file.entities[5];
  EXPECT_EQ(constructor.signature, "UserController(repo: UserRepository, limit: int)");
  EXPECT_FALSE(constructor.return_type);
  EXPECT_EQ(find_entity(file, "all")->signature, "all() -> List<User>");
}

// Records count as classes here, so `AuditService` becomes a SERVICE, while the interface
// `FooService` stays an INTERFACE despite the same suffix.
TEST(JavaWalker, KindFollowsTheNameSuffixOfClassesOnly) {
  auto file = parse_ok("./K.java", R"(class OrderService {}
class UserRepository {}
record Point(int x, int y) {}
record AuditService(String id) {}
interface FooService {}
enum Color { RED }
class Plain {}
)");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./K.java - 0", "SERVICE OrderService - 0",
                                             "REPOSITORY UserRepository - 1", "CLASS Point - 2",
                                             "SERVICE AuditService - 3", "INTERFACE FooService - 4",
                                             "ENUM Color - 5", "CLASS Plain - 6"));
}

TEST(JavaWalker, BasesAreLinkedByTheirSimpleNames) {
  // ArrayList<E> extends AbstractList<E> implements List<E>, java.io.Serializable:
  // type arguments and package qualifiers are left off the names matched;
  // a base written through its outer classes keeps that path beside its
  // marker (`Builder extends ImmutableMap.Builder` is no heir of itself).
  auto file = parse_ok("./I.java", R"(class A extends Base<T> implements java.io.Closeable, Runner, java.util.Map.Entry<K, V> {}
enum E implements Named {}
interface J extends K {}
class Outer {
    class Inner extends Outer {}
    static final class Builder<K, V> extends ImmutableMap.Builder<K, V> implements Outer.Inner {}
}
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./I.java - 0", "CLASS A - 0", "TYPE A::extends::Base A 0",
                          "TYPE A::implements::Closeable A 0", "TYPE A::implements::Runner A 0",
                          "TYPE A::implements::Entry A 0", "ENUM E - 1",
                          "TYPE E::implements::Named E 1", "INTERFACE J - 2", "TYPE J::extends::K J 2", "CLASS Outer - 3",
                          "CLASS Inner Outer 4", "TYPE Inner::extends::Outer Inner 4", "CLASS Builder Outer 5",
                          "TYPE Builder::extends::Builder Builder 5", "TYPE Builder::implements::Inner Builder 5"));
  // The written path is carried in the marker's return type, and only where an outer class
  // qualifies the base: `java.util.Map.Entry` keeps `Map.Entry`, while `java.io.Closeable` has
  // only a package before it and gets no path. The map sorts by name, which fixes the order
  // expected below.
  std::map<std::string, std::string> paths;
  for (const auto& e : file.entities)
    if (e.kind == parser::NodeKind::Type && e.return_type) paths[e.name] = *e.return_type;
  EXPECT_THAT(paths, ElementsAre(Pair("A::implements::Entry", "Map.Entry"), Pair("Builder::extends::Builder", "ImmutableMap.Builder"),
                                 Pair("Builder::implements::Inner", "Outer.Inner")));
}

TEST(JavaWalker, CallsOutsideMethodsAndBrokenInput) {
  // A field initialiser's call belongs to the class; a call without a
  // receiver is its bare name; a lambda is no entity.
  auto file = parse_ok("./C.java", R"(class C {
    private final Runnable r = () -> helper();
    static Logger log = LoggerFactory.getLogger(C.class);
    void run( {
        work();
)");
  // Only these two rows are required, so whatever is recovered from the unfinished `run` cannot
  // fail the test.
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"C -> helper @2", "C -> LoggerFactory.getLogger @3"}));
  EXPECT_NE(find_entity(file, "C"), nullptr);
}

}  // namespace

// The Python walker on a small service module and on its edge cases.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse/syntax_readers.h"
#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;

constexpr std::string_view kService = R"(import os
from app.db import Repo

class UserService(Base, models.Model, typing.Generic[T], metaclass=Meta):
    def find(self, user_id: int, limit=10):
        return self.repo.get(user_id)

@app.get('/users')
def list_users():
    def inner():
        print("x")
    return UserService().find(1)

@Injectable
def make():
    pass

print(os.getcwd())
)";

TEST(PythonWalker, ServiceModuleEntitiesAndCalls) {
  auto file = parse_ok("./svc/users.py", kService);
  EXPECT_EQ(file.language, parser::Language::Python);
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./svc/users.py - 0", "CLASS UserService - 3",
                          "TYPE UserService::extends::Base UserService 3",
                          // A dotted base is a base, so is the class a generic base
                          // subscripts; the metaclass keyword is not.
                          "TYPE UserService::extends::models.Model UserService 3",
                          "TYPE UserService::extends::typing.Generic UserService 3", "METHOD find UserService 4",
                          "ROUTE list_users - 8", "FUNCTION inner list_users 9", "FUNCTION make - 14"));
  EXPECT_THAT(file.imports, ElementsAre("import os", "from app.db import Repo"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("find -> self.repo.get @6", "./svc/users.py -> app.get @8", "inner -> print @11",
                          "list_users -> UserService().find @12", "list_users -> UserService @12",
                          // A bare decorator calls its name where the definition stands.
                          "./svc/users.py -> Injectable @14", "./svc/users.py -> print @18",
                          "./svc/users.py -> os.getcwd @18"));

  const auto* route = find_entity(file, "list_users");
  ASSERT_TRUE(route && route->framework_role);
  EXPECT_EQ(*route->framework_role, parser::FrameworkRole::route(parser::HttpMethod::Get, "/users"));
  EXPECT_EQ(route->decorators.size(), 1u);
  const auto* make = find_entity(file, "make");
  ASSERT_TRUE(make && make->framework_role);
  EXPECT_EQ(make->framework_role->kind, parser::FrameworkRole::Kind::Service);

  const auto* find = find_entity(file, "find");
  // default_parameter (limit=10) is not one of the read parameter kinds.
  ASSERT_EQ(find->parameters.size(), 2u);
  EXPECT_EQ(find->parameters[0].name, "self");
  EXPECT_EQ(find->parameters[1].type_annotation, "int");
  EXPECT_EQ(find->parameters[1].start_col, 19u);
  EXPECT_FALSE(find->signature.has_value());
  const auto* base = find_entity(file, "UserService::extends::Base");
  EXPECT_THAT(base->targets, ElementsAre("Base"));
  EXPECT_EQ(base->end_line, 5u);
}

// A def is a method only directly in a class's body: nested in a def it
// is a function (with the outer def as its parent), also in a method and
// under a decorator; a class's def inside a function is a method again.
TEST(PythonWalker, OnlyADefInAClassBodyIsAMethod) {
  auto file = parse_ok("m.py",
                       "def outer():\n"
                       "    def inner():\n"
                       "        def deepest():\n"
                       "            pass\n"
                       "class Shelf:\n"
                       "    @property\n"
                       "    def count(self):\n"
                       "        @cache\n"
                       "        def helper(b):\n"
                       "            return b\n"
                       "        class Local:\n"
                       "            def m(self):\n"
                       "                pass\n");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE m.py - 0", "FUNCTION outer - 0", "FUNCTION inner outer 1", "FUNCTION deepest inner 2",
                          "CLASS Shelf - 4", "METHOD count Shelf 6", "FUNCTION helper count 8",
                          "CLASS Local count 10", "METHOD m Local 11"));
}

TEST(PythonWalker, NestedClassScopesAndArguments) {
  auto file = parse_ok("m.py", "def outer():\n    class Inner:\n        log()\n        def m(self):\n"
                               "            f(a, key=val)\n");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE m.py - 0", "FUNCTION outer - 0", "CLASS Inner outer 1",
                                             "METHOD m Inner 3"));
  EXPECT_THAT(call_rows(file), ElementsAre("Inner -> log @3", "m -> f @5"));
  EXPECT_THAT(file.calls[1].arguments, ElementsAre("a", "val"));
  EXPECT_EQ(file.entities.front().end_line, 5u);  // the row after the final newline
}

// What a def returns, as its node keeps it for calls on the result: the
// annotation's class (a quoted or subscripted generic names its class, the
// typing module's containers none but a collection's mark of what a loop
// over them holds), else the one class its returns make or
// hold, its own locals included however late the walk reads them.
TEST(PythonWalker, WhatADefReturns) {
  struct Case {
    const char* body;
    const char* returned;  // "" for none
  };
  const Case cases[] = {
      {"def f() -> \"Deferred[_T]\":\n    pass\n", "Deferred"},
      {"def f() -> Deferred[int]:\n    pass\n", "Deferred"},
      {"def f() -> \"Optional[mod.Foo]\":\n    pass\n", "mod.Foo"},
      {"def f() -> \"Foo | None\":\n    pass\n", "Foo"},
      {"def f() -> Union[None, Foo]:\n    pass\n", "Foo"},
      {"def f() -> List[Foo]:\n    pass\n", "[]Foo"},
      {"def f() -> \"Dict[str, Foo]\":\n    pass\n", "{}Foo"},
      {"def f() -> t.Iterator['mod.Foo']:\n    pass\n", "[]mod.Foo"},
      {"def f() -> Optional[dict[str, list[Foo]]]:\n    pass\n", "{}[]Foo"},
      {"def f() -> list[Any]:\n    pass\n", ""},
      {"def f() -> tuple[Foo, Bar]:\n    pass\n", "()Foo,Bar"},
      {"def f() -> Tuple[Foo, int, Any]:\n    pass\n", "()Foo,,"},
      {"def f() -> tuple[int, str]:\n    pass\n", ""},
      {"def f():\n    r = Response()\n    return r, make()\n", "()Response,"},
      {"def f(a):\n    if a:\n        return Foo(), 1\n    return Foo(), Bar()\n", ""},
      {"def f(a):\n    if a:\n        return Foo()\n    return Foo(), Bar()\n", "Foo"},
      {"def f(a):\n    return a, *a\n", ""},
      {"def f() -> \"Foo | Bar\":\n    pass\n", ""},
      {"def f():\n    d = Deferred()\n    return d\n", "Deferred"},
      {"def f():\n    prop = _Property(1)\n    return prop\n", "_Property"},
      {"def f(x):\n    attr = None\n    if x:\n        attr = Console()\n    return attr\n", "Console"},
      {"def f():\n    return Stringize(1)\n\ndef Stringize(x):\n    return x\n", ""},
      {"def f():\n    return Foo() if x else Bar()\n", ""},
      {"def f():\n    return Foo()\n\ndef g():\n    return Bar()\n", "Foo"},
      {"class C:\n    def f(self):\n        return self.Get()\n", ""},
      {"class C:\n    @classmethod\n    def f(cls, path):\n        return cls(path)\n", "(self)"},
      {"class C:\n    def f(self):\n        made = Other()\n        return made\n", "Other"},
      {"T = TypeVar('T')\n\n\nclass C:\n    @classmethod\n    def f(cls: Type[T]) -> T:\n        return cls()\n", "(self)"},
      {"T = TypeVar('T')\n\n\nclass C:\n    @classmethod\n    def f(cls: 'type[T]') -> 'T':\n        return cls()\n", "(self)"},
      {"import zmq\nfrom . import green\n\n\nclass C:\n    @property\n    def f(self):\n        if self.g:\n"
       "            return green.Context\n        return zmq.Context\n",
       "(either)green.Context|zmq.Context"},
      {"import zmq\n\n\nclass C:\n    @property\n    def f(self):\n        return zmq.Context\n", "zmq.Context"},
      {"import other\n\n\nclass C:\n    @property\n    def f(self):\n        if self.g:\n            return other.Context\n"
       "        return Made()\n\n\nclass Made:\n    pass\n",
       ""},
      {"import zmq\n\n\nclass C:\n    def f(self):\n        return zmq.Context\n", ""},
  };
  for (const Case& c : cases) {
    auto file = parse_ok("./m.py", c.body);
    const auto* f = find_entity(file, "f");
    ASSERT_TRUE(f) << c.body;
    EXPECT_EQ(f->return_type.value_or(""), c.returned) << c.body;
  }
}

}  // namespace

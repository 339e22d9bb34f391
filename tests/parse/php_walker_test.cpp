// The PHP walker on a small Laravel-style controller file and on the class
// conventions, the two signature styles and the call forms.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using parser::FrameworkRole;
using ::testing::ElementsAre;

// Runs PHP texts through the full parse and compares the entities, calls, imports, signatures and
// roles with literal tables. The opening tag sits on the raw string's first line, which makes it
// row 0 and fixes the numbers that follow. Entity rows count from 0 and call lines from 1, so code
// on one source line shows up as row 5 in one table and @6 in the other.
constexpr std::string_view kController = R"(<?php
namespace App\Http\Controllers;

use App\Models\User;

class UserController extends Controller
{
    public function __construct(private UserRepository $repo) {}

    public static function find(int $id, bool $fresh = false): ?User
    {
        $user = $this->repo->find($id);
        parent::__construct();
        return User::where('id', $id) ?? new \App\User();
    }
}

function slugify(string $s = 'a'): string
{
    return strtolower(trim($s));
}

Route::get('/users/{id}', [UserController::class, 'find']);
)";

TEST(PhpWalker, ControllerFileEntitiesCallsAndImports) {
  auto file = parse_ok("./app/UserController.php", kController);
  EXPECT_EQ(file.language, parser::Language::Php);
  // The base class becomes a TYPE entity of its own, placed on the row of the class and having it
  // as parent.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./app/UserController.php - 0", "CONTROLLER UserController - 5",
                          "TYPE UserController::extends::Controller UserController 5",
                          "METHOD __construct UserController 7", "METHOD find UserController 9",
                          "FUNCTION slugify - 17"));
  // The namespace line is kept among the imports, and both statements are stored as written,
  // semicolon included.
  EXPECT_THAT(file.imports, ElementsAre("namespace App\\Http\\Controllers;", "use App\\Models\\User;"));
  // An outer call comes before the one in its arguments, so strtolower precedes trim. A creation
  // is listed with "new" before the class name, and the route call outside any function belongs to
  // the file. The array naming UserController and find is data, not a call.
  EXPECT_THAT(call_rows(file),
              ElementsAre("find -> $this->repo->find @12", "find -> parent::__construct @13",
                          "find -> User::where @14", "find -> new \\App\\User @14", "slugify -> strtolower @20",
                          "slugify -> trim @20", "./app/UserController.php -> Route::get @23"));

  const auto* controller = find_entity(file, "UserController");
  EXPECT_EQ(controller->framework_role, FrameworkRole::unit(FrameworkRole::Kind::Controller));
  // The end column is one past the closing brace, which stands in column 0.
  EXPECT_EQ(controller->end_col, 1u);

  const auto* find = find_entity(file, "find");
  // A method's signature keeps PHP's own order, type before name, along with visibility, static
  // and defaults.
  EXPECT_EQ(find->signature, "public static find(int $id, bool $fresh = false): ?User");
  EXPECT_EQ(find->return_type, "?User");
  EXPECT_EQ(find->start_col, 4u);
  ASSERT_EQ(find->parameters.size(), 2u);
  EXPECT_EQ(find->parameters[1].default_value, "false");

  const auto& construct = *find_entity(file, "__construct");
  ASSERT_EQ(construct.parameters.size(), 1u);
  // A promoted constructor parameter is read like any other: the name keeps its dollar sign, and
  // the parameter's own "private" is left out of the signature.
  EXPECT_EQ(construct.parameters[0].name, "$repo");
  EXPECT_EQ(construct.signature, "public __construct(UserRepository $repo)");

  // Functions use the shared signature form, without defaults.
  const auto* slugify = find_entity(file, "slugify");
  EXPECT_EQ(slugify->signature, "slugify($s: string) -> string");
  EXPECT_EQ(slugify->start_col, 0u);
  EXPECT_EQ(slugify->end_col, 1u);
}

// Kind and role are separate answers. Service and controller classes get a kind of their own,
// while repository, middleware and model classes stay CLASS and differ only in role.
TEST(PhpWalker, ClassKindAndRoleByConvention) {
  using Kind = FrameworkRole::Kind;
  auto file = parse_ok("./k.php", R"(<?php
class PaymentService {}
class UserRepository {}
class AuthMiddleware {}
class User extends Model {}
class Admin extends BaseController {}
class Foo extends Bar {}
trait Loggable {}
interface Shape {}
enum Suit { case Hearts; }
interface Solid extends Shape, \Geo\Body {}
class Cube extends \Geo\Box implements Solid, \Countable { use Loggable, \Geo\Stamps; }
class LogicException extends \LogicException {}
)");
  // A class's bases (extends, implements, the traits it uses) and an
  // interface's are inheritance entities, linked by their short names; an
  // extended one written by its full name keeps it (namespaces in "::"
  // form) for the resolver; a base of the class's own short name is
  // another namespace's class.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./k.php - 0", "SERVICE PaymentService - 1", "CLASS UserRepository - 2",
                          "CLASS AuthMiddleware - 3", "CLASS User - 4", "TYPE User::extends::Model User 4",
                          "CONTROLLER Admin - 5", "TYPE Admin::extends::BaseController Admin 5", "CLASS Foo - 6",
                          "TYPE Foo::extends::Bar Foo 6", "CLASS Loggable - 7", "INTERFACE Shape - 8",
                          "ENUM Suit - 9", "INTERFACE Solid - 10", "TYPE Solid::extends::Shape Solid 10",
                          "TYPE Solid::extends::::Geo::Body Solid 10", "CLASS Cube - 11", "TYPE Cube::extends::::Geo::Box Cube 11",
                          "TYPE Cube::implements::Solid Cube 11", "TYPE Cube::implements::Countable Cube 11",
                          "TYPE Cube::extends::Loggable Cube 11", "TYPE Cube::extends::::Geo::Stamps Cube 11",
                          "CLASS LogicException - 12"));
  // Looks the class up by name and dereferences the result, so the name must be one of the
  // entities in the table above.
  auto role = [&](std::string_view name) { return find_entity(file, name)->framework_role; };
  EXPECT_EQ(role("PaymentService"), FrameworkRole::unit(Kind::Service));
  EXPECT_EQ(role("UserRepository"), FrameworkRole::unit(Kind::Repository));
  EXPECT_EQ(role("AuthMiddleware"), FrameworkRole::unit(Kind::Middleware));
  EXPECT_EQ(role("User"), FrameworkRole::unit(Kind::Entity));
  // Admin says nothing by its own name; the role comes from its base, BaseController.
  EXPECT_EQ(role("Admin"), FrameworkRole::unit(Kind::Controller));
  // Neither Foo nor Bar fits a convention, so a base class alone gives no role.
  EXPECT_FALSE(role("Foo"));
  // Classes carry their columns; traits, interfaces and enums do not.
  EXPECT_EQ(find_entity(file, "Foo")->end_col, 24u);
  EXPECT_EQ(find_entity(file, "Loggable")->end_col, 0u);
}

// PUBLIC in capitals is not taken as a visibility, so the signature of x starts at its name. The
// words abstract and final are dropped, while static is kept.
TEST(PhpWalker, VisibilityIsTheLastExactLowerCaseModifier) {
  auto file = parse_ok("./v.php", R"(<?php
class K {
    private function boot() {}
    PUBLIC function x() {}
    abstract protected function y(...$rest);
    final public static function z(): void {}
}
)");
  std::vector<std::string> signatures;
  // A method without a signature would show as "-", so it could not go unnoticed in the
  // comparison.
  for (const auto& e : file.entities)
    if (e.kind == parser::NodeKind::Method) signatures.push_back(e.signature.value_or("-"));
  // The variadic parameter appears as $rest, without its dots, and a return type is added only
  // where one is declared.
  EXPECT_THAT(signatures, ElementsAre("private boot()", "x()", "protected y($rest)", "public static z(): void"));
}

TEST(PhpWalker, AnonymousClassesAndClosuresGiveNoEntityOrCall) {
  auto file = parse_ok("./a.php", R"(<?php
$h = new class { public function run() { go(); } };
$f = function ($x) { return helper($x); };
$g = fn($y) => other($y);
)");
  // The anonymous class has no entity, but its method does, and run therefore has no parent.
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./a.php - 0", "METHOD run - 1"));
  // Calls inside a closure or arrow function belong to the file, as neither is a named caller; the
  // call in run belongs to run. Creating the anonymous class adds no row.
  EXPECT_THAT(call_rows(file), ElementsAre("run -> go @2", "./a.php -> helper @3", "./a.php -> other @4"));
}

}  // namespace

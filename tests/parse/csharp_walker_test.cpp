// The C# walker on a small ASP.NET controller file and on the class
// conventions, base lists, signatures and operators.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse/csharp_preprocessor.h"
#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using parser::FrameworkRole;
using ::testing::ElementsAre;

constexpr std::string_view kController = R"(using System;
using Microsoft.AspNetCore.Mvc;

namespace Shop.Api;

[ApiController]
[Route("api/[controller]")]
public class OrdersController : ControllerBase
{
    private readonly IOrderService _service;

    public OrdersController(IOrderService service)
    {
        _service = service;
    }

    [HttpGet("{id}")]
    public async Task<Order> Get(int id, bool full = false)
    {
        _logger.LogInformation(id);
        var order = await _service.Find(id);
        return Map<Order>(new OrderDto(order));
    }
}
)";

TEST(CSharpWalker, ControllerFileEntitiesCallsAndImports) {
  auto file = parse_ok("./Api/OrdersController.cs", kController);
  EXPECT_EQ(file.language, parser::Language::CSharp);
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./Api/OrdersController.cs - 0", "CONTROLLER OrdersController - 5",
                          "TYPE OrdersController::extends::ControllerBase OrdersController 7",
                          "METHOD OrdersController OrdersController 11", "METHOD Get OrdersController 16"));
  // A `using` line keeps its semicolon, but the file-scoped namespace is stored without one.
  EXPECT_THAT(file.imports, ElementsAre("using System;", "using Microsoft.AspNetCore.Mvc;", "namespace Shop.Api"));
  EXPECT_THAT(call_rows(file), ElementsAre("Get -> _logger.LogInformation @20", "Get -> _service.Find @21",
                                           "Get -> Map<Order> @22", "Get -> new OrderDto @22"));
  EXPECT_THAT(file.calls[0].arguments, ElementsAre("id"));

  // The class and its constructor share this name. The lookup is expected to give the class, which
  // is why the constructor is reached by index further down.
  const auto* controller = find_entity(file, "OrdersController");
  EXPECT_EQ(controller->framework_role, FrameworkRole::unit(FrameworkRole::Kind::Controller));
  // The class's columns are set: its declaration starts with the attributes.
  EXPECT_EQ(controller->start_col, 0u);
  // The end column is exclusive: the class's closing brace is in column 0, which gives 1. Get's
  // brace is in column 4 and gives 5.
  EXPECT_EQ(controller->end_col, 1u);

  const auto* get = find_entity(file, "Get");
  // The signature runs from the modifiers to the closing parenthesis. The attribute is left out,
  // although the entity's lines begin with it.
  EXPECT_EQ(get->signature, "public async Task<Order> Get(int id, bool full = false)");
  EXPECT_EQ(get->return_type, "Task<Order>");
  EXPECT_EQ(get->start_col, 4u);
  EXPECT_EQ(get->end_col, 5u);
  // ASSERT stops the test here on a wrong count, so that index 1 is not read past the end.
  ASSERT_EQ(get->parameters.size(), 2u);
  EXPECT_EQ(get->parameters[1].type_annotation, "bool");
  EXPECT_EQ(get->parameters[1].default_value, "false");

  // Index 3 follows the file, controller and base rows, in the order checked above.
  const auto& constructor = file.entities[3];
  EXPECT_EQ(constructor.signature, "public OrdersController(IOrderService service)");
  // A constructor has no return type at all, rather than an empty or `void` one.
  EXPECT_FALSE(constructor.return_type);
  // The constructor is indented by four columns in the source, yet 0 is expected here, unlike the
  // 4 for Get.
  EXPECT_EQ(constructor.start_col, 0u);
}

// A call may leave out a parameter with a default and pass any number of
// a `params` array's elements: the signature says both, as written.
TEST(CSharpWalker, SignaturesKeepDefaultsAndParamsArrays) {
  auto file = parse_ok("./Lib/Vector.cs",
                       "class Vector {\n"
                       "  public string Join(string separator = \", \", params object[] items) { return null; }\n"
                       "  public static int Count(this Vector v, params int[] rest) { return 0; }\n}\n");
  const auto* join = find_entity(file, "Join");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->signature, "public string Join(string separator = \", \", params object[] items)");
  // The default value `", "` holds a comma inside quotes. Splitting the list at each comma would
  // give three parts, but the count must stay 2.
  ASSERT_EQ(join->parameters.size(), 2u);
  EXPECT_EQ(join->parameters[1].name, "items");
  // `params` stays in the signature above but is not part of the parameter's type.
  EXPECT_EQ(join->parameters[1].type_annotation, "object[]");
  const auto* count = find_entity(file, "Count");
  ASSERT_NE(count, nullptr);
  // The `this` that marks an extension method is kept in the text, just as `params` is.
  EXPECT_EQ(count->signature, "public static int Count(this Vector v, params int[] rest)");
}

// An entity's kind and its framework role are separate results. OrderRepository and AuthMiddleware
// get a role from their names while their rows stay CLASS; Worker and Home have plain names and
// get both kind and role from their base.
TEST(CSharpWalker, ClassKindAndRoleByConvention) {
  using Kind = FrameworkRole::Kind;
  auto file = parse_ok("./K.cs", R"(class OrderRepository {}
class AuthMiddleware {}
class Worker : BackgroundService {}
class Home : Controller {}
class Plain : Base {}
class Bare {}
interface IOrderService {}
struct Point {}
record Money(decimal Amount);
enum Color { Red }
)");
  // A record is reported as CLASS, and its positional parameter adds no row. The TYPE rows appear
  // just for the three classes that list a base.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./K.cs - 0", "CLASS OrderRepository - 0", "CLASS AuthMiddleware - 1",
                          "SERVICE Worker - 2", "TYPE Worker::extends::BackgroundService Worker 2",
                          "CONTROLLER Home - 3", "TYPE Home::extends::Controller Home 3", "CLASS Plain - 4",
                          "TYPE Plain::extends::Base Plain 4", "CLASS Bare - 5", "INTERFACE IOrderService - 6",
                          "STRUCT Point - 7", "CLASS Money - 8", "ENUM Color - 9"));
  auto role = [&](std::string_view name) { return find_entity(file, name)->framework_role; };
  EXPECT_EQ(role("OrderRepository"), FrameworkRole::unit(Kind::Repository));
  EXPECT_EQ(role("AuthMiddleware"), FrameworkRole::unit(Kind::Middleware));
  EXPECT_EQ(role("Worker"), FrameworkRole::unit(Kind::Service));
  EXPECT_EQ(role("Home"), FrameworkRole::unit(Kind::Controller));
  // Having a base is not enough for a role: `Base` matches no convention, so Plain ends up like
  // Bare, which lists nothing.
  EXPECT_FALSE(role("Plain"));
  EXPECT_FALSE(role("Bare"));
}

// Bases are named as declarations are found, by their simple names (type
// arguments and namespaces left off), but for one written with the
// platform's namespace.
TEST(CSharpWalker, BaseListGivesOneExtendsThenImplementsWithTheListsLines) {
  auto file = parse_ok("./B.cs", R"(namespace App.Core {
    class A
        : B, IC, ID<int>, Sys.IDisposable, System.ICloneable
    {
        A() {}
        void Run() { Foo<int>(); this.Helper(); }
    }
}
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./B.cs - 0", "CLASS A - 1", "TYPE A::extends::B A 2",
                          "TYPE A::implements::IC A 2", "TYPE A::implements::ID A 2",
                          "TYPE A::implements::IDisposable A 2", "TYPE A::implements::System.ICloneable A 2",
                          "METHOD A A 4", "METHOD Run A 5"));
  // A namespace with a block gives the same form of text as a file-scoped one, without the brace.
  EXPECT_THAT(file.imports, ElementsAre("namespace App.Core"));
  // Callees are kept as written, unlike base names: the type arguments in `Foo<int>` and the
  // receiver in `this.Helper` both stay.
  EXPECT_THAT(call_rows(file), ElementsAre("Run -> Foo<int> @6", "Run -> this.Helper @6"));
  // Without modifiers the signature starts with the return type, or with
  // the name when there is none.
  EXPECT_EQ(file.entities[7].signature, "A()");
  EXPECT_EQ(find_entity(file, "Run")->signature, "void Run()");
}

TEST(CSharpWalker, InterfacesExtendAndStructsImplementWhatTheyList) {
  auto file = parse_ok("./T.cs", R"(interface IStream : IReader, IDisposable { }
struct Token : IEquatable<Token> { }
record Row : Base, IRow { }
)");
  // Position in the list matters for the record, which is a CLASS here: its first base is
  // `extends` and the next `implements`. For the interface both entries are `extends`, and for the
  // struct even the first entry is `implements`.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./T.cs - 0", "INTERFACE IStream - 0", "TYPE IStream::extends::IReader IStream 0",
                          "TYPE IStream::extends::IDisposable IStream 0", "STRUCT Token - 1",
                          "TYPE Token::implements::IEquatable Token 1", "CLASS Row - 2",
                          "TYPE Row::extends::Base Row 2", "TYPE Row::implements::IRow Row 2"));
}

TEST(CSharpWalker, OperatorsAreMethodsOfTheirType) {
  // An operator's body is code like a method's: its calls are its own, not
  // the struct's, and the operator is found by name.
  auto file = parse_ok("./Money.cs", R"(public readonly struct Money
{
    public static Money operator +(Money a, Money b) => Money.Of(a.Cents + b.Cents);
    public static bool operator true(Money m) { return m.IsPositive(); }
    public static bool operator false(Money m) => !m.IsPositive();
    public static implicit operator decimal(Money m) { return Convert(m); }
}
)");
  // A symbol joins the keyword directly, as in `operator+`, while a word keeps a space, as in
  // `operator true`. A conversion is named after its target type, so `implicit operator decimal`
  // becomes `operator decimal`.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./Money.cs - 0", "STRUCT Money - 0", "METHOD operator+ Money 2",
                          "METHOD operator true Money 3", "METHOD operator false Money 4",
                          "METHOD operator decimal Money 5"));
  // The rows cover both an expression body (`=> Money.Of(...)`) and block bodies. IsSupersetOf
  // allows further rows and any order.
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"operator+ -> Money.Of @3", "operator true -> m.IsPositive @4",
                                                        "operator decimal -> Convert @6"}));
}

TEST(CSharpWalker, BrokenInputKeepsWhatParsed) {
  auto file = parse_ok("./X.cs", R"(class Good { void Ok() { Run(); } }
class : { void ( => new (; x.( }
)");
  // Just the results of the first line are checked; what the broken second line yields is left
  // open.
  EXPECT_NE(find_entity(file, "Good"), nullptr);
  EXPECT_THAT(call_rows(file), ::testing::Contains("Ok -> Run @1"));
}

// Mono's AesTransform opens one `if` block in each branch of an `#if`: read
// as written, the constructor swallowed the fourteen methods after it.
TEST(CSharpWalker, BranchesThatEachOpenABlockReadAsTheFirstBuild) {
  // Both branches open a brace for the same `if`, and one closing brace serves the two. Read as
  // plain text, the class therefore has one brace too many open, and Clear and the second Dispose
  // would fall inside the constructor.
  auto file = parse_ok("./Crypto/AesTransform.cs", R"(namespace Crypto {
  internal class AesTransform {
    public AesTransform (bool encryption, int mode) {
#if MOBILE
      if (!encryption) {
#else
      if (!encryption && mode == 1) {
#endif
        mode = 2;
      }
    }

    public void Clear () {
      Dispose (true);
    }

    void Dispose (bool disposing) {}
  }
}
)");
  // Clear at 12 and Dispose at 16 are their lines in the text above, directives included, so
  // leaving out a branch must not move what follows it.
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./Crypto/AesTransform.cs - 0", "CLASS AesTransform - 1",
                                             "METHOD AesTransform AesTransform 2", "METHOD Clear AesTransform 12",
                                             "METHOD Dispose AesTransform 16"));
  const auto calls = call_rows(file);
  EXPECT_THAT(calls, ::testing::Contains("Clear -> Dispose @14"));
}

TEST(CSharpPreprocessor, FirstBranchesOnlyBlankTheOthersInPlace) {
  const std::string source = "a\n#if X\nb\n#elif Y\nc\n#else\nd\n#endif\n#if Z\ne\n#endif\n";
  // Dropped lines become spaces of the same length: `#elif Y` turns into seven spaces and `c` into
  // one. Keeping the newlines and widths preserves the lines and columns of `a`, `b` and `e`.
  const auto blanked = parser::csharp_first_branches_only(source);
  ASSERT_TRUE(blanked);
  // (The directives go too: a conditional's node must hold whole statements.)
  EXPECT_EQ(*blanked, "a\n     \nb\n       \n \n     \n \n      \n     \ne\n      \n");
  // With no `#elif` or `#else` anywhere there is no result, although the lone `#if Z` above was
  // blanked along with a conditional that had branches.
  EXPECT_FALSE(parser::csharp_first_branches_only("#if X\nb\n#endif\n"));
}

// Boogie keeps an older dialect's methods (`Type! that`) under `#if
// OLD_UNIFICATION`, which no build defines: read as written, the error
// swallowed the methods after it, and their calls were lost.
TEST(CSharpWalker, ABranchNoBuildReadsIsLeftOutWhenItBreaksTheGrammar) {
  auto file = parse_ok("./Core/AbsyType.cs", R"(namespace Boogie {
  public abstract class Type {
#if OLD_UNIFICATION
    public IDictionary<TypeVariable!, Type!> Unify(Type! that,
                                                   List<TypeVariable>! unifiableVariables) {
      Dictionary<TypeVariable!, Type!>! result = new Dictionary<TypeVariable!, Type!> ();
      try {
        this.Unify(that, unifiableVariables, result);
      } catch (UnificationFailedException) {
        return null;
      }
      return result;
    }
#endif

    public abstract Type Substitute (Type subst);

    public bool Check (Type that) {
      return Unify (that);
    }

    public bool Unify (Type that) { return true; }
  }
}
)");
  EXPECT_NE(find_entity(file, "Check"), nullptr);
  // Check stands after the conditional, and `@19` counts the lines of the branch as well, so the
  // branch has to keep its place when it is left out.
  EXPECT_THAT(call_rows(file), ::testing::Contains("Check -> Unify @19"));
}

// Symbols count as false unless the source defines them. In `!Y && (Z || true)` that gives true &&
// (false || true), so the `#elif` branch with `b` is kept. A `#define` inside a branch that is not
// taken has no effect: X stays undefined after `#if Y`, and just `b` remains.
TEST(CSharpPreprocessor, TheBuildOfNoSymbolsReadsEachCondition) {
  struct Case {
    std::string_view source;
    std::string_view kept;  // the letters of the lines left in
  };
  const Case cases[] = {
      {"#if X\na\n#endif\nb\n", "b"},
      {"#if !X\na\n#else\nb\n#endif\n", "a"},
      {"#if X\na\n#elif !Y && (Z || true)\nb\n#else\nc\n#endif\n", "b"},
      {"#if X\na\n#elif true\nb\n#else\nc\n#endif\n", "b"},
      {"#define X\n#if X // on\na\n#else\nb\n#endif\n", "a"},
      {"#define X\n#undef X\n#if X == false\na\n#endif\n", "a"},
      {"#if Y\n#define X\n#endif\n#if X\na\n#endif\nb\n", "b"},
      {"#if X\n#if !Y\na\n#endif\n#else\nb\n#endif\n", "b"},
      // (A condition this cannot read keeps its branch.)
      {"#if X +\na\n#else\nb\n#endif\n", "a"},
  };
  for (const Case& c : cases) {
    const auto built = parser::csharp_undefined_symbols_build(c.source);
    ASSERT_TRUE(built) << c.source;
    // Equal length means text was blanked in place rather than removed, so offsets into the result
    // still fit the source.
    ASSERT_EQ(built->size(), c.source.size()) << c.source;
    std::string kept;
    // Letters from a to c also pick up directives that were left in: `#if X == false` holds an
    // `a`, so the row expecting exactly `a` would read `aa` if that line were not blanked.
    for (char ch : *built)
      if (ch >= 'a' && ch <= 'c') kept += ch;
    EXPECT_EQ(kept, c.kept) << c.source;
  }
  // `#region` is a directive but not a conditional, so there is nothing to choose and no result.
  EXPECT_FALSE(parser::csharp_undefined_symbols_build("a\n#region R\nb\n#endregion\n"));
}

}  // namespace

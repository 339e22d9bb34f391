// What a C# project file opens to its files: `<Using>` items (aliases,
// static ones, removals), the SDK's implicit usings where enabled, and
// which project file a source under several folders takes them from.
#include <gtest/gtest.h>

#include "parse/csharp_project_file.h"
#include "parse/parse_source_file.h"

namespace {

// The last line has no newline, and kWeb starts with one, so that the two join into the exact text
// expected. Order counts, as the tests compare whole strings.
constexpr const char* kImplicit =
    "using System;\nusing System.Collections.Generic;\nusing System.IO;\nusing System.Linq;\n"
    "using System.Net.Http;\nusing System.Threading;\nusing System.Threading.Tasks;";
// What the Web SDK adds after them.
constexpr const char* kWeb =
    "\nusing System.Net.Http.Json;\nusing Microsoft.AspNetCore.Builder;\nusing Microsoft.AspNetCore.Hosting;\n"
    "using Microsoft.AspNetCore.Http;\nusing Microsoft.AspNetCore.Routing;\nusing Microsoft.Extensions.Configuration;\n"
    "using Microsoft.Extensions.DependencyInjection;\nusing Microsoft.Extensions.Hosting;\nusing Microsoft.Extensions.Logging;";

// Takes the text of a single project file and compares the directives it yields, joined by
// newlines with none at the end. A file that opens nothing gives an empty string.
TEST(CSharpProjectFile, UsingsItDeclares) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::string sdk = "<Project Sdk=\"Microsoft.NET.Sdk\">\n";
  // In the second case the element and attribute names differ in letter case, the quotes are
  // single or double, and "A.B; C.D" splits at the semicolon into two trimmed directives. In the
  // fourth, " true " counts as enabled despite its spaces, and the implicit usings lead although
  // the property is written after the items; removing System.Net.Http leaves six of the seven,
  // then App.Model. An Include that holds a $(...) property gives no directive, since its value is
  // not worked out.
  const Case cases[] = {
      {"one item", sdk + "  <ItemGroup>\n    <Using Include=\"App.Model\" />\n  </ItemGroup>\n</Project>\n",
       "using App.Model;"},
      {"alias, static, a list and odd spacing",
       sdk + "<ItemGroup><Using Include=\"App.Model.Subject\" Alias=\"S\"/><using include='Lib.Util' Static='True' />"
             "<Using\n Include = \"A.B; C.D\" /></ItemGroup></Project>",
       "using S = App.Model.Subject;\nusing static Lib.Util;\nusing A.B;\nusing C.D;"},
      {"implicit usings enabled", sdk + "<PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup></Project>",
       kImplicit},
      {"implicit ones come first, an item removes one, another comes back later",
       sdk + "<ItemGroup><Using Include=\"App.Model\" /><Using Remove=\"System.Net.Http\" /></ItemGroup>"
             "<PropertyGroup><ImplicitUsings> true </ImplicitUsings></PropertyGroup></Project>",
       "using System;\nusing System.Collections.Generic;\nusing System.IO;\nusing System.Linq;\n"
       "using System.Threading;\nusing System.Threading.Tasks;\nusing App.Model;"},
      {"implicit usings disabled", sdk + "<PropertyGroup><ImplicitUsings>disable</ImplicitUsings></PropertyGroup></Project>",
       ""},
      {"implicit usings without the .NET SDK (an old-style project)",
       "<Project ToolsVersion=\"15.0\"><PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup></Project>",
       ""},
      {"the SDK named by an element, a flavour of it",
       "<Project><Sdk Name=\"Microsoft.NET.Sdk.Web\" /><PropertyGroup><ImplicitUsings>enable</ImplicitUsings>"
       "</PropertyGroup></Project>",
       std::string(kImplicit) + kWeb},
      {"an item inside a comment is none, nor one from a property",
       sdk + "<!-- <Using Include=\"Old.Space\" /> --><ItemGroup><Using Include=\"$(RootNamespace).Model\" />"
             "<Using Include=\"Kept\" /></ItemGroup></Project>",
       "using Kept;"},
      {"an unclosed tag loses nothing before it", sdk + "<Using Include=\"App.Model\" /><Using Include=\"Broken", "using App.Model;"},
      {"no usings at all", sdk + "<PropertyGroup><TargetFramework>net8.0</TargetFramework></PropertyGroup></Project>", ""},
      {"an item removes one the Web SDK adds",
       "<Project Sdk=\"Microsoft.NET.Sdk.Web\"><PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>"
       "<ItemGroup><Using Remove=\"Microsoft.AspNetCore.Routing\" /></ItemGroup></Project>",
       std::string(kImplicit) +
           "\nusing System.Net.Http.Json;\nusing Microsoft.AspNetCore.Builder;\nusing Microsoft.AspNetCore.Hosting;\n"
           "using Microsoft.AspNetCore.Http;\nusing Microsoft.Extensions.Configuration;\n"
           "using Microsoft.Extensions.DependencyInjection;\nusing Microsoft.Extensions.Hosting;\n"
           "using Microsoft.Extensions.Logging;"},
      {"the Worker SDK's",
       "<Project Sdk=\"Microsoft.NET.Sdk.Worker\"><PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>"
       "</Project>",
       std::string(kImplicit) +
           "\nusing Microsoft.Extensions.Configuration;\nusing Microsoft.Extensions.DependencyInjection;\n"
           "using Microsoft.Extensions.Hosting;\nusing Microsoft.Extensions.Logging;"},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::csharp_project_usings(c.text), c.expected) << c.what;
  // A file MSBuild imports into SDK projects names no SDK: its
  // ImplicitUsings enables the common set.
  const std::string props = "<Project><PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup></Project>";
  // The second argument marks the text as an imported file. The same text gives the common set
  // with it and nothing without it, because a project file has to name an SDK for ImplicitUsings
  // to count.
  EXPECT_EQ(parser::csharp_project_usings(props, true), kImplicit);
  EXPECT_EQ(parser::csharp_project_usings(props), "");
}

TEST(CSharpProjectFile, ParsedAsOneFileNodeHoldingItsUsings) {
  // The general entry point takes a project file like any source file, choosing the handling by
  // its path.
  auto parsed = parser::parse_source_file("./App/App.csproj",
                                          "<Project Sdk=\"Microsoft.NET.Sdk\">\n<ItemGroup><Using Include=\"App.Model\" />"
                                          "</ItemGroup>\n</Project>\n");
  // The checks below read through the result, so a failed parse has to stop the test here and show
  // its message.
  ASSERT_TRUE(parsed) << parsed.error().message();
  // The XML elements make no entities of their own. The usings travel in the file node's
  // return_type, one per line, behind a "#sdk;" line that records that the project names an SDK;
  // the settling step needs that to decide on implicit usings.
  ASSERT_EQ(parsed->entities.size(), 1u);
  EXPECT_EQ(parsed->entities[0].kind, parser::NodeKind::File);
  // (What it says is kept as written, settled only with the files MSBuild
  // reads beside it.)
  EXPECT_EQ(parsed->entities[0].return_type, std::optional<std::string>("#sdk;\nusing App.Model;"));
  // The decision rests on the file name alone. A .csproj counts by its ending, so "./a/.csproj.cs"
  // is an ordinary source. Props and targets files count only under the two Directory.Build names,
  // in that exact letter case, with or without a folder in front.
  EXPECT_TRUE(parser::is_csharp_project_file("./a/Lib.Core.csproj"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/.csproj.cs"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/x.vbproj"));
  EXPECT_TRUE(parser::is_csharp_project_file("./a/Directory.Build.props"));
  EXPECT_TRUE(parser::is_csharp_project_file("Directory.Build.targets"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/directory.build.props"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/Other.props"));
}

TEST(CSharpProjectFile, ASourceTakesTheNearestProjectFileAboveIt) {
  // Keys are project file paths and values their directive lines, here without any "#sdk;" mark,
  // so the lines come back just as they stand. Quiet.csproj has an entry with an empty value,
  // which is not the same as having no entry.
  const std::map<std::string, std::string> usings{{"./App.csproj", "using Root.Space;"},
                                                  {"./src/Core/Core.csproj", "using Core.Model;"},
                                                  {"./src/Core/Tests/Tests.csproj", "using Tests.Only;"},
                                                  {"./src/Quiet/Quiet.csproj", ""},
                                                  {"./src/Two/A.csproj", "using A.Space;"},
                                                  {"./src/Two/B.csproj", "using B.Space;"}};
  using Lines = std::vector<std::string>;
  // ./src/Core/Model holds no project file, so the search moves up one folder and finds
  // Core.csproj.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Model/Subject.cs"), Lines{"using Core.Model;"});
  // Core.csproj is above this source too, but the nearer Tests.csproj ends the search: projects in
  // nested folders do not add up.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Tests/T.cs"), Lines{"using Tests.Only;"});
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./Program.cs"), Lines{"using Root.Space;"});
  // Neither ./src/Other nor ./src holds a project file, so the search climbs to the root's
  // App.csproj.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Other/X.cs"), Lines{"using Root.Space;"});
  // A project file of no usings is still the nearest: nothing from above.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Quiet/Q.cs"), Lines{});
  // Two projects in the same folder are equally near, so the source takes the lines of both, in
  // path order.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Two/Both.cs"), (Lines{"using A.Space;", "using B.Space;"}));
  EXPECT_EQ(parser::csharp_project_usings_of({}, "./src/Core/Model/Subject.cs"), Lines{});
}

// The nearest `Directory.Build.props` at or above the project's folder
// comes before the project's own usings, the nearest `.targets` after
// them, a line once; one below the project's folder, or farther up than a
// nearer one, is none of its.
TEST(CSharpProjectFile, TheNearestBuildImportsAroundTheProjectsOwn) {
  // The src props file and Core.csproj both open Core.Model, which shows that a repeated line is
  // kept once, at its first place.
  const std::map<std::string, std::string> usings{{"./Directory.Build.props", "using Root.Props;"},
                                                  {"./Directory.Build.targets", "using Root.Targets;"},
                                                  {"./src/Directory.Build.props", "using Src.Props;\nusing Core.Model;"},
                                                  {"./src/Core/Core.csproj", "using Core.Model;"},
                                                  {"./src/Core/Model/Directory.Build.props", "using Too.Deep;"}};
  using Lines = std::vector<std::string>;
  // The project is ./src/Core/Core.csproj, and the search for build files starts from its folder,
  // not from the source's. So Too.Deep stays out, although its file lies nearer the source;
  // ./src/Directory.Build.props hides the one at the root; and the only targets file, at the root,
  // comes last.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Model/Subject.cs"),
            (Lines{"using Src.Props;", "using Core.Model;", "using Root.Targets;"}));
  // No project file stands at or above this source, so the build files are looked up from the
  // source's own folder, and the ones under ./src are not above it.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./Program.cs"), (Lines{"using Root.Props;", "using Root.Targets;"}));
}

// A project's usings are settled over the chain MSBuild reads for it, the
// nearest Directory.Build.props, the project file, the nearest
// Directory.Build.targets: the last ImplicitUsings of any of them decides
// the SDK's items, which stand after the props' own; a Remove takes back
// an item of an earlier file, never a later one's. Stores of older
// binaries hold settled directive lines, read as the items they are.
TEST(CSharpProjectFile, UsingsSettledOverTheChainOfBuildFiles) {
  // The texts are raw XML, turned into the stored form by the loop at the end. The source under
  // test lies one folder below ./App, so the projects there are its nearest.
  struct Case {
    const char* what;
    std::map<std::string, std::string> texts;  // by path, as written
    std::vector<std::string> expected;         // of ./App/Ui/Runner.cs
  };
  const std::string sdk = "<Project Sdk=\"Microsoft.NET.Sdk\">";
  const std::string plain = "<Project>";
  const auto implicit = [](const char* value) {
    return std::string("<PropertyGroup><ImplicitUsings>") + value + "</ImplicitUsings></PropertyGroup>";
  };
  // The first argument is the attribute name, Include or Remove, so one helper writes both sorts
  // of item.
  const auto item = [](const char* how, const char* name) {
    return std::string("<ItemGroup><Using ") + how + "=\"" + name + "\" /></ItemGroup>";
  };
  // The same seven directives as kImplicit, one per element, because the lookup returns a list of
  // lines rather than a joined text.
  const std::vector<std::string> common{"using System;", "using System.Collections.Generic;", "using System.IO;",
                                        "using System.Linq;", "using System.Net.Http;", "using System.Threading;",
                                        "using System.Threading.Tasks;"};
  // Takes out the line equal to the argument. A misspelt line would leave the list whole, and the
  // case would then expect the full set.
  const auto without = [&](std::string_view line) {
    std::vector<std::string> lines = common;
    std::erase(lines, std::string(line));
    return lines;
  };
  // Both lists are taken by value, so appending to common here leaves common itself unchanged for
  // the other cases.
  const auto then = [](std::vector<std::string> lines, std::vector<std::string> more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  // Two passes explain the results: the last ImplicitUsings in the chain is found first, then the
  // items are applied in file order. So in the second case the targets' "false" wins over the
  // project's "enable", though App.Model stays. A Remove matches the full included name: removing
  // App.Model.Subject drops the alias S of it but leaves App.Model. With two projects in a folder,
  // each is settled on its own: A disables the implicit usings and gives A.Space, B inherits them
  // from the props and gives the common set and B.Space.
  const Case cases[] = {
      {"the props enables implicit usings, the project turns them off",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./App/App.csproj", sdk + implicit("disable") + "</Project>"}},
       {}},
      {"the project enables them, the targets turns them off (properties before items)",
       {{"./App/App.csproj", sdk + implicit("enable") + item("Include", "App.Model") + "</Project>"},
        {"./Directory.Build.targets", plain + implicit("false") + "</Project>"}},
       {"using App.Model;"}},
      {"the props enables them for an SDK project that says nothing",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"}, {"./App/App.csproj", sdk + "</Project>"}},
       common},
      {"...but not for an old-style project",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./App/App.csproj", "<Project ToolsVersion=\"15.0\"></Project>"}},
       {}},
      {"the project removes an implicit using the props enabled",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./App/App.csproj", sdk + item("Remove", "System.Net.Http") + "</Project>"}},
       without("using System.Net.Http;")},
      {"the project removes the props' item, the targets brings it back",
       {{"./Directory.Build.props", plain + item("Include", "App.Model") + item("Include", "App.Shared") + "</Project>"},
        {"./App/App.csproj", sdk + item("Remove", "App.Model") + "</Project>"},
        {"./Directory.Build.targets", plain + item("Include", "App.Model") + "</Project>"}},
       {"using App.Shared;", "using App.Model;"}},
      {"a Remove in the props comes before the SDK's items and takes none back",
       {{"./Directory.Build.props", plain + implicit("enable") + item("Remove", "System.Net.Http") + "</Project>"},
        {"./App/App.csproj", sdk + "</Project>"}},
       common},
      {"a Remove in the targets takes back the SDK's and the project's",
       {{"./App/App.csproj", sdk + implicit("enable") + item("Include", "App.Model") + "</Project>"},
        {"./Directory.Build.targets",
         plain + item("Remove", "System.Net.Http") + item("Remove", "App.Model") + "</Project>"}},
       without("using System.Net.Http;")},
      {"the project's own namespace opened by the props, an alias of it removed by the project",
       {{"./Directory.Build.props",
         plain + item("Include", "App.Model") + "<ItemGroup><Using Include=\"App.Model.Subject\" Alias=\"S\" /></ItemGroup>" +
             "</Project>"},
        {"./App/App.csproj", sdk + item("Remove", "App.Model.Subject") + "</Project>"}},
       {"using App.Model;"}},
      {"the Worker SDK's additions, enabled by the props",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk.Worker\"></Project>"}},
       then(common, {"using Microsoft.Extensions.Configuration;", "using Microsoft.Extensions.DependencyInjection;",
                     "using Microsoft.Extensions.Hosting;", "using Microsoft.Extensions.Logging;"})},
      {"two projects of one folder, each with the props",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./App/A.csproj", sdk + implicit("disable") + item("Include", "A.Space") + "</Project>"},
        {"./App/B.csproj", sdk + item("Include", "B.Space") + "</Project>"}},
       then({"using A.Space;"}, then(common, {"using B.Space;"}))},
      {"imported files with no project file: the props' implicit usings, the targets' Remove",
       {{"./Directory.Build.props", plain + implicit("enable") + "</Project>"},
        {"./Directory.Build.targets", plain + item("Remove", "System.IO") + "</Project>"}},
       without("using System.IO;")},
  };
  // Goes through the two real steps: each text is first reduced to its stored items by itself,
  // then the lookup settles them together. Settling has to wait for the second step, as one file
  // cannot know what the others enable or remove.
  for (const Case& c : cases) {
    std::map<std::string, std::string> stored;
    for (const auto& [path, text] : c.texts) stored[path] = parser::csharp_project_items(text);
    EXPECT_EQ(parser::csharp_project_usings_of(stored, "./App/Ui/Runner.cs"), c.expected) << c.what;
  }
  // An older store's settled lines beside a new props file's items.
  const std::map<std::string, std::string> older{
      {"./Directory.Build.props", parser::csharp_project_items(plain + item("Include", "App.Model") + "</Project>")},
      {"./App/App.csproj", "using System;\nusing App.Shared;"}};
  // The project's value has no "#sdk;" mark and is read as plain items, so its "using System;"
  // stays although nothing here enables implicit usings. The props' App.Model still comes first,
  // as in any chain.
  EXPECT_EQ(parser::csharp_project_usings_of(older, "./App/Ui/Runner.cs"),
            (std::vector<std::string>{"using App.Model;", "using System;", "using App.Shared;"}));
}

}  // namespace

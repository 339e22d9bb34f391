// What a C# project file opens to its files: `<Using>` items (aliases,
// static ones, removals), the SDK's implicit usings where enabled, and
// which project file a source under several folders takes them from.
#include <gtest/gtest.h>

#include "parse/csharp_project_file.h"
#include "parse/parse_source_file.h"

namespace {

constexpr const char* kImplicit =
    "using System;\nusing System.Collections.Generic;\nusing System.IO;\nusing System.Linq;\n"
    "using System.Net.Http;\nusing System.Threading;\nusing System.Threading.Tasks;";
// What the Web SDK adds after them.
constexpr const char* kWeb =
    "\nusing System.Net.Http.Json;\nusing Microsoft.AspNetCore.Builder;\nusing Microsoft.AspNetCore.Hosting;\n"
    "using Microsoft.AspNetCore.Http;\nusing Microsoft.AspNetCore.Routing;\nusing Microsoft.Extensions.Configuration;\n"
    "using Microsoft.Extensions.DependencyInjection;\nusing Microsoft.Extensions.Hosting;\nusing Microsoft.Extensions.Logging;";

TEST(CSharpProjectFile, UsingsItDeclares) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::string sdk = "<Project Sdk=\"Microsoft.NET.Sdk\">\n";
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
  EXPECT_EQ(parser::csharp_project_usings(props, true), kImplicit);
  EXPECT_EQ(parser::csharp_project_usings(props), "");
}

TEST(CSharpProjectFile, ParsedAsOneFileNodeHoldingItsUsings) {
  auto parsed = parser::parse_source_file("./App/App.csproj",
                                          "<Project Sdk=\"Microsoft.NET.Sdk\">\n<ItemGroup><Using Include=\"App.Model\" />"
                                          "</ItemGroup>\n</Project>\n");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->entities.size(), 1u);
  EXPECT_EQ(parsed->entities[0].kind, parser::NodeKind::File);
  EXPECT_EQ(parsed->entities[0].return_type, std::optional<std::string>("using App.Model;"));
  EXPECT_TRUE(parser::is_csharp_project_file("./a/Lib.Core.csproj"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/.csproj.cs"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/x.vbproj"));
  EXPECT_TRUE(parser::is_csharp_project_file("./a/Directory.Build.props"));
  EXPECT_TRUE(parser::is_csharp_project_file("Directory.Build.targets"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/directory.build.props"));
  EXPECT_FALSE(parser::is_csharp_project_file("./a/Other.props"));
}

TEST(CSharpProjectFile, ASourceTakesTheNearestProjectFileAboveIt) {
  const std::map<std::string, std::string> usings{{"./App.csproj", "using Root.Space;"},
                                                  {"./src/Core/Core.csproj", "using Core.Model;"},
                                                  {"./src/Core/Tests/Tests.csproj", "using Tests.Only;"},
                                                  {"./src/Quiet/Quiet.csproj", ""},
                                                  {"./src/Two/A.csproj", "using A.Space;"},
                                                  {"./src/Two/B.csproj", "using B.Space;"}};
  using Lines = std::vector<std::string>;
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Model/Subject.cs"), Lines{"using Core.Model;"});
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Tests/T.cs"), Lines{"using Tests.Only;"});
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./Program.cs"), Lines{"using Root.Space;"});
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Other/X.cs"), Lines{"using Root.Space;"});
  // A project file of no usings is still the nearest: nothing from above.
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Quiet/Q.cs"), Lines{});
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Two/Both.cs"), (Lines{"using A.Space;", "using B.Space;"}));
  EXPECT_EQ(parser::csharp_project_usings_of({}, "./src/Core/Model/Subject.cs"), Lines{});
}

// The nearest `Directory.Build.props` at or above the project's folder
// comes before the project's own usings, the nearest `.targets` after
// them, a line once; one below the project's folder, or farther up than a
// nearer one, is none of its.
TEST(CSharpProjectFile, TheNearestBuildImportsAroundTheProjectsOwn) {
  const std::map<std::string, std::string> usings{{"./Directory.Build.props", "using Root.Props;"},
                                                  {"./Directory.Build.targets", "using Root.Targets;"},
                                                  {"./src/Directory.Build.props", "using Src.Props;\nusing Core.Model;"},
                                                  {"./src/Core/Core.csproj", "using Core.Model;"},
                                                  {"./src/Core/Model/Directory.Build.props", "using Too.Deep;"}};
  using Lines = std::vector<std::string>;
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./src/Core/Model/Subject.cs"),
            (Lines{"using Src.Props;", "using Core.Model;", "using Root.Targets;"}));
  EXPECT_EQ(parser::csharp_project_usings_of(usings, "./Program.cs"), (Lines{"using Root.Props;", "using Root.Targets;"}));
}

}  // namespace

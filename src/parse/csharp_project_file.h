// A C# project file's usings (`<Using Include="App.Model" />` items, and
// the SDK's implicit ones where `<ImplicitUsings>enable</ImplicitUsings>`):
// namespaces the build opens to every C# file under the project's folder,
// as if each began with `using App.Model;`. Without them a class of the
// project such a file names alone would look unseen, and its calls taken
// for a library's. The project file is indexed as a node of its own whose
// return_type keeps what it says of its usings, so an edit of it reaches
// the graph as any file's change does. A `Directory.Build.props` or
// `Directory.Build.targets` is read alike: MSBuild imports the nearest one
// at or above a project's folder into that project, before and after the
// project's own items, and the three are settled together (a project may
// turn off the implicit usings its props enabled, or remove their item).
// Pure.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// Whether a stored path (or a bare name) is a C# project file (`.csproj`)
// or a file MSBuild imports into the projects below it
// (`Directory.Build.props`, `Directory.Build.targets`).
bool is_csharp_project_file(std::string_view path);
// Whether it is one of those imported files.
bool is_csharp_build_import(std::string_view path);

// What a project file's text says of its usings, in stored form, one line
// each, in the order written: its `<Using>` items as C# directives ("using
// System;", "using static Lib.Util;", "using M = App.Model;"), "#remove
// App.Model;" for a `<Using Remove>`, "#implicit on;" or "#implicit off;"
// for each `ImplicitUsings` it sets, "#sdk;" ("#sdk web;", "#sdk worker;")
// where it builds with the .NET SDK. "" when it says none of it. A file is
// not settled alone: what the project opens depends on the files MSBuild
// reads with it (settle_csharp_usings). A store of older binaries holds
// the directive lines alone, which read as the items they are.
std::string csharp_project_items(std::string_view text);

// The usings a chain of stored item texts opens, as directive lines, in
// MSBuild's order of reading (a Directory.Build.props, the project file, a
// Directory.Build.targets): the SDK's implicit ones are placed before the
// text at `sdk_items_before` (after them all where it is past the end)
// when any text builds with the SDK, or `sdk_assumed`, and the last
// `ImplicitUsings` of the whole chain enables them (properties are read
// before items); a Remove takes back what came before it, in any file; a
// line once.
std::vector<std::string> settle_csharp_usings(std::span<const std::string_view> chain, std::size_t sdk_items_before,
                                              bool sdk_assumed);

// The usings one project file's text opens read alone, as directive lines
// joined by newlines; "" for none. `imported`: the text is a file MSBuild
// imports into SDK projects, whose `ImplicitUsings` enables the common set
// though it names no SDK, the SDK's items coming after its own.
std::string csharp_project_usings(std::string_view text, bool imported = false);

// The parse of a project file: its file node alone, holding its items
// (csharp_project_items).
ParsedFile parse_csharp_project_file(std::string file_path, std::string_view text);

// Of the stored usings by project file path, those that reach the C# file
// `cs_path`, as directive lines: of each project file of the nearest
// folder at or above its own that holds any (several there each build
// it), the chain of the nearest `Directory.Build.props` at or above that
// folder, the project file and the nearest `Directory.Build.targets`,
// settled as one (settle_csharp_usings); a line once.
std::vector<std::string> csharp_project_usings_of(const std::map<std::string, std::string>& usings_by_project,
                                                  std::string_view cs_path);

}  // namespace parser

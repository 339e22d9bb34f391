// A C# project file's usings (`<Using Include="App.Model" />` items, and
// the SDK's implicit ones where `<ImplicitUsings>enable</ImplicitUsings>`):
// namespaces the build opens to every C# file under the project's folder,
// as if each began with `using App.Model;`. Without them a class of the
// project such a file names alone would look unseen, and its calls taken
// for a library's. The project file is indexed as a node of its own whose
// return_type keeps its usings as directive lines, so an edit of it
// reaches the graph as any file's change does. A `Directory.Build.props`
// or `Directory.Build.targets` is read alike: MSBuild imports the nearest
// one at or above a project's folder into that project, before and after
// the project's own items. Pure.
#pragma once

#include <map>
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

// The usings a project file's text declares, in stored form: one C#
// directive a line ("using System;", "using static Lib.Util;", "using M =
// App.Model;"), the SDK's implicit ones first (with the Web and Worker
// SDKs' own after the common ones) and `<Using Remove>` items taking back
// what came before them. "" when it declares none. `imported`: the text
// is a file MSBuild imports into SDK projects, where `ImplicitUsings`
// enables the common set though it names no SDK.
std::string csharp_project_usings(std::string_view text, bool imported = false);

// The parse of a project file: its file node alone, holding its usings.
ParsedFile parse_csharp_project_file(std::string file_path, std::string_view text);

// Of the stored usings by project file path, those that reach the C# file
// `cs_path`, as directive lines: the nearest `Directory.Build.props` at
// or above the project's folder, then the project files' of the nearest
// folder at or above its own that holds any (several there each build
// it), then the nearest `Directory.Build.targets`; a line once.
std::vector<std::string> csharp_project_usings_of(const std::map<std::string, std::string>& usings_by_project,
                                                  std::string_view cs_path);

}  // namespace parser

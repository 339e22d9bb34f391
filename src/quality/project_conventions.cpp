// See project_conventions.h.
#include "quality/project_conventions.h"

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/language.h"

namespace patterns {
namespace {

// A path without a slash comes back whole, and one that ends in a slash gives an empty name, which
// the file-naming loop skips.
std::string_view final_component(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text after the last '.', none for ".gitignore", ".." or no dot.
std::optional<std::string_view> extension_of(std::string_view name) {
  // The last dot of ".." is at index 1, so the `dot == 0` test below would let it through with an
  // empty extension.
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the last suffix counts: "card.test.ts" gives "ts". A name that ends in a dot gives an
  // empty extension, which is not the same as none.
  return name.substr(dot + 1);
}

// The result has no trailing slash. A bare file name has the empty parent, which is still stored
// as a folder but contains none of the parts the rules search for.
std::optional<std::string_view> parent_of(std::string_view path) {
  if (path.empty() || path == "/") return std::nullopt;
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string_view();
  return path.substr(0, slash);
}

// `chars` is a set, not a sequence: characters from it are dropped from both ends in whatever
// order they come. The result is a view into the caller's text.
std::string_view trim_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// Names one line of a file contributes (module, word and use forms).
void recognise_imports(std::string_view line, std::vector<std::string>& names) {
  const std::string_view t = base::trim_white_space(line);
  // Handles the JavaScript form, where the package follows "from ". A Python `from fastapi import
  // FastAPI` passes as well and adds its whole tail, "fastapi import FastAPI", which equals no
  // name the rules ask for; the word form further down adds the useful "fastapi".
  if ((t.starts_with("import ") || t.starts_with("from ")) && t.find("from ") != std::string_view::npos) {
    std::string_view s = base::trim_white_space(t.substr(t.find("from ") + 5));
    // Quotes and the semicolon go in one step, so `"next/link";` becomes `next/link` and is then
    // cut to `next`.
    s = trim_chars(s, "\"';");
    // A specifier that starts with a dot or a slash is a path inside the project, not a package,
    // so it adds no name.
    if (!(!s.empty() && (s.front() == '.' || s.front() == '/'))) {
      if (s.starts_with('@')) {
        auto first = s.find('/');
        auto second = first == std::string_view::npos ? std::string_view::npos : s.find('/', first + 1);
        // A scoped package keeps its scope and its name: "@mui/material/Button" gives
        // "@mui/material". With no second slash the position is npos and the whole text is kept.
        names.emplace_back(s.substr(0, second));
      } else {
        names.emplace_back(s.substr(0, s.find('/')));
      }
    }
  }
  // The word form takes the second word up to its first dot, so `from django.db import models`
  // gives "django". Refusing a brace after `import` keeps `import { useState } from 'react'` from
  // adding "{" as a name.
  if (t.starts_with("from ") || (t.starts_with("import ") && t.find('{') == std::string_view::npos)) {
    auto words = base::split_white_space(t);
    if (words.size() >= 2) names.emplace_back(words[1].substr(0, words[1].find('.')));
  }
  if (t.starts_with("use ")) {
    // The semicolon is removed before the cut at "::", so `use axum;` and `use axum::Router;` both
    // give "axum".
    std::string_view rest = t;
    while (rest.starts_with("use ")) rest.remove_prefix(4);
    while (rest.ends_with(';')) rest.remove_suffix(1);
    std::string_view name = rest.substr(0, rest.find("::"));
    // These path roots name the standard library or the crate's own modules, so they say nothing
    // about a dependency.
    if (name != "std" && name != "core" && name != "alloc" && name != "crate" && name != "self" && name != "super")
      names.emplace_back(name);
  }
}

// What one file adds to the import counts, read once per call.
struct FileFacts {
  // Repeats are kept: a package imported on two lines is listed twice and raises its count by two.
  std::vector<std::string> names;
  bool tailwind = false;
};

// Gives none when the path is not a regular file, cannot be read or is not valid UTF-8; the caller
// then passes over the entry and detection goes on.
std::optional<FileFacts> read_facts(const std::filesystem::path& root, std::string_view stored) {
  std::string_view relative = stored;
  while (relative.starts_with("./")) relative.remove_prefix(2);
  // A stored absolute path is used as it stands; otherwise it is resolved against the root, so
  // "./src/a.ts" is read as src/a.ts under it.
  const std::filesystem::path path = relative.starts_with('/') ? std::filesystem::path(relative) : root / relative;
  // With an error code the file check returns false on a file system error instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto text = base::read_file(path);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  FileFacts facts;
  std::string_view rest = *text;
  // Imports are looked for in the first 50 lines only, so a later one adds nothing. Lines are cut
  // one at a time, which avoids splitting the rest of a long file.
  for (int line = 0; line < 50 && !rest.empty(); ++line) {
    auto end = rest.find('\n');
    std::string_view current = rest.substr(0, end);
    if (current.ends_with('\r')) current.remove_suffix(1);
    recognise_imports(current, facts.names);
    // The npos case must be handled apart: `end + 1` would wrap to 0 and the last line would be
    // read again until the line limit.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // Unlike the imports, this searches the whole text. It needs `className` together with at least
  // one class fragment, so a stylesheet or a plain mention of "text-" does not count on its own.
  facts.tailwind = text->find("className") != std::string::npos &&
                   (text->find("flex ") != std::string::npos || text->find("bg-") != std::string::npos ||
                    text->find("text-") != std::string::npos);
  return facts;
}

// Whether the file's imports or markup can name what the rules look for:
// every package they test is one of npm, PyPI or crates.io, imported from
// JavaScript, TypeScript, Python or Rust (or a template language the
// parser does not read, such as Astro or Vue), and Tailwind's classes sit in
// markup. A C source or a Java class names none of them, so reading it
// changes no answer; on a kernel tree that is every file.
bool may_name_a_rule_package(std::string_view path) {
  using parser::Language;
  // Without an extension the language is unknown, so the file is read rather than ruled out.
  const auto extension = extension_of(final_component(path));
  if (!extension) return true;
  // The languages to skip are listed and everything else is read. A language added to the parser
  // is therefore read until it is added here, which costs time but loses no import.
  switch (parser::language_from_extension(*extension)) {
    case Language::Go: case Language::Php: case Language::CSharp: case Language::Java: case Language::C:
    case Language::Cpp: case Language::Ruby: case Language::Bash: case Language::Haskell: case Language::Julia:
    case Language::Elixir: case Language::Swift: case Language::Lua: case Language::Dart: case Language::Scala:
    case Language::Zig:
      return false;
    default:
      return true;
  }
}

// The test covers uppercase letters of any script, not just A to Z. The expression is compiled on
// the first call and kept; the result is dereferenced unchecked, which relies on this fixed
// pattern compiling.
bool starts_upper(std::string_view stem) {
  static const base::Regex upper = *base::Regex::compile("^\\p{Lu}");
  return upper.is_match(stem);
}

// The braces fill `ProjectPattern` by position, so the order here must follow the order of its
// fields; the empty pair is `linked_names`.
ProjectPattern make(std::string_view scope, std::string_view category, std::string rule, std::string evidence) {
  return {std::string(scope), std::string(category), std::move(rule), {}, {std::move(evidence)}};
}

}  // namespace

// Works in three steps: collect names, folders and extensions from the entries, read each eligible
// file for its imports, then test the rules one after another. The output follows the order of the
// rules in the code, not the strength of the evidence. Most rules stand alone, so several
// frameworks can be reported together. An empty entry list yields an empty result.
std::vector<ProjectPattern> detect_project_patterns(const std::filesystem::path& root,
                                                    const std::vector<PatternEntry>& entries) {
  std::unordered_map<std::string, std::uint64_t> extensions;
  std::unordered_set<std::string> files;
  std::vector<std::string> folders;
  std::unordered_map<std::string, std::uint64_t> imports;
  for (const PatternEntry& entry : entries) {
    const std::string_view name = final_component(entry.file_path);
    if (auto extension = extension_of(name)) ++extensions[std::string(*extension)];
    if (auto parent = parent_of(entry.file_path)) folders.emplace_back(*parent);
    // The bare name and the full stored path share one set. So `has_file("jest.config.ts")` finds
    // that file at any depth, while "prisma/schema.prisma" must equal a stored path exactly.
    files.emplace(name);
    files.insert(entry.file_path);
  }
  // The cache also holds none for files that were skipped or could not be read, so their other
  // entries do not try again.
  std::unordered_map<std::string, std::optional<FileFacts>> read_once;
  for (const PatternEntry& entry : entries) {
    auto cached = read_once.find(entry.file_path);
    if (cached == read_once.end())
      cached = read_once
                   .emplace(entry.file_path, may_name_a_rule_package(entry.file_path)
                                                 ? read_facts(root, entry.file_path)
                                                 : std::nullopt)
                   .first;
    if (!cached->second) continue;
    for (const std::string& name : cached->second->names) ++imports[name];
    // The markup signal shares the map with the package names, so an import called "tailwind"
    // would add to the same count.
    if (cached->second->tailwind) ++imports["tailwind"];
  }

  // Names must match in full and in case: an import of "react-dom" does not make `has("react")`
  // true.
  auto has = [&](std::string_view name) { return imports.contains(std::string(name)); };
  auto has_file = [&](std::string_view name) { return files.contains(std::string(name)); };
  // The predicate sees bare names as well as stored paths; one that looks for a slash can match
  // only the paths.
  auto file_contains = [&](auto predicate) {
    for (const std::string& file : files)
      if (predicate(file)) return true;
    return false;
  };
  // Parts match anywhere in a folder's path, so "components/ui" is found in
  // "src/components/ui/forms" too.
  auto folder_contains = [&](std::initializer_list<std::string_view> parts) {
    for (const std::string& folder : folders)
      for (std::string_view part : parts)
        if (folder.find(part) != std::string::npos) return true;
    return false;
  };
  auto counts = [&](std::string_view extension) {
    auto found = extensions.find(std::string(extension));
    return found != extensions.end() && found->second > 0;
  };

  std::vector<ProjectPattern> out;
  // A configuration file is enough on its own, since the first lines of the files read may hold no
  // import of the package.
  const bool next = has("next") || has_file("next.config.js") || has_file("next.config.mjs") ||
                    has_file("next.config.ts");
  if (next) {
    // Both parts must occur in the same path, as in "src/app/blog/page.tsx". Without such a file
    // the rule text falls back to "Pages Router".
    const bool app_router = file_contains([](const std::string& file) {
      return file.find("app/") != std::string::npos &&
             (file.find("page.tsx") != std::string::npos || file.find("layout.tsx") != std::string::npos);
    });
    out.push_back(make("frontend", "frontend/framework",
                       fmt::format("Next.js with {}. Follow Next.js conventions: use server components by default, "
                                   "'use client' only when needed. File-based routing.",
                                   app_router ? "App Router" : "Pages Router"),
                       "next.config.*"));
  } else if (has("react") && !has("next")) {
    // Reached only when there is neither a Next.js import nor its configuration file, so such a
    // project is not also called standalone React.
    out.push_back(make("frontend", "frontend/framework",
                       "React (standalone, no framework). Use functional components with hooks.", "react imports"));
  }
  if (has("vue"))
    out.push_back(make("frontend", "frontend/framework",
                       "Vue.js. Use Composition API with <script setup>. No Options API.", "vue imports"));
  if (has("express"))
    out.push_back(make("backend", "backend/framework",
                       "Express.js backend. Use middleware pattern. Validate inputs with middleware.",
                       "express imports"));
  if (has("@nestjs/common") || has("@nestjs/core"))
    out.push_back(make("backend", "backend/framework",
                       "NestJS backend. Use decorators (@Controller, @Injectable, @Get). Follow module/service/"
                       "controller structure.",
                       "@nestjs imports"));
  // Import names from all languages land in one map, so the extension test ties the name to a
  // project that has Rust files. The Python rules below do the same with "py".
  if (counts("rs") && has("axum"))
    out.push_back(make("backend", "backend/framework",
                       "Rust + Axum web framework. Use extractors for request parsing. Tower middleware for shared "
                       "logic.",
                       "axum imports"));
  if (counts("rs") && has("tokio"))
    out.push_back(make("backend", "backend/async",
                       "Tokio async runtime. Use async/await throughout. Avoid blocking calls in async context.",
                       "tokio imports"));
  if (counts("py") && has("fastapi"))
    out.push_back(make("backend", "backend/framework",
                       "FastAPI backend. Use Pydantic models for request/response. Type hints required.",
                       "fastapi imports"));
  if (counts("py") && has("django"))
    out.push_back(make("backend", "backend/framework",
                       "Django backend. Follow MVT pattern. Use Django ORM, not raw SQL.", "django imports"));
  // Looking before indexing matters: `operator[]` would insert a zero entry, and `has` asks only
  // whether a key is present.
  const std::uint64_t tailwind = imports.contains("tailwind") ? imports["tailwind"] : 0;
  // A configuration file alone also triggers the rule; the evidence then reports a count of 0.
  if (has_file("tailwind.config.js") || has_file("tailwind.config.ts") || has_file("tailwind.config.mjs") ||
      tailwind > 0)
    out.push_back(make("frontend", "frontend/styling",
                       "Tailwind CSS ONLY. Use the project's design tokens from tailwind.config. Do NOT invent new "
                       "colors \u2014 use only existing tokens (primary, secondary, muted, destructive, etc.). No CSS "
                       "modules. No styled-components. No inline style={{}}. Use cn() utility for conditional "
                       "classes.",
                       fmt::format("{} files use Tailwind classes", tailwind)));
  if (has("styled-components"))
    out.push_back(make("frontend", "frontend/styling",
                       "styled-components. Use the theme object for colors/spacing. No raw CSS values.",
                       "styled-components imports"));
  if (folder_contains({"components/ui"}) || has("@radix-ui") || has("class-variance-authority") || has("cmdk"))
    out.push_back(make("frontend", "frontend/ui-library",
                       "shadcn/ui components in components/ui/. Check what exists BEFORE creating new components. "
                       "Use the existing Button, Card, Dialog, Input, etc. No custom component wrappers unless the "
                       "pattern appears 3+ times.",
                       "components/ui/ directory"));
  if (has("@mui/material") || has("@material-ui/core"))
    out.push_back(make("frontend", "frontend/ui-library",
                       "Material UI. Use MUI components. Follow MUI theming system. No mixing with other UI "
                       "libraries.",
                       "@mui imports"));
  if (has("@chakra-ui/react"))
    out.push_back(make("frontend", "frontend/ui-library",
                       "Chakra UI. Use Chakra components and theme tokens. No raw CSS alongside Chakra.",
                       "@chakra-ui imports"));
  if (has("zustand"))
    out.push_back(make("frontend", "frontend/state",
                       "Zustand for global state. Create stores in dedicated files (e.g., stores/auth.ts). No Redux. "
                       "No Context API for state management.",
                       "zustand imports"));
  if (has("redux") || has("@reduxjs/toolkit"))
    out.push_back(make("frontend", "frontend/state",
                       "Redux Toolkit for state. Use createSlice + createAsyncThunk. No legacy Redux patterns.",
                       "redux imports"));
  if (has("@tanstack/react-query") || has("react-query"))
    out.push_back(make("frontend", "frontend/data-fetching",
                       "React Query (TanStack Query) for server state. Use useQuery/useMutation hooks. Never "
                       "useEffect+fetch for data loading. Invalidate queries after mutations.",
                       "react-query imports"));
  if (has("swr"))
    out.push_back(make("frontend", "frontend/data-fetching",
                       "SWR for data fetching. Use useSWR hooks. No useEffect+fetch.", "swr imports"));
  if (has("next-intl"))
    out.push_back(make("frontend", "frontend/i18n",
                       "next-intl for i18n. Use useTranslations() hook. NEVER hardcode user-facing strings. Add keys "
                       "to ALL locale files (messages/*.json). Arabic-first if RTL market.",
                       "next-intl imports"));
  if (has("react-i18next") || has("i18next"))
    out.push_back(make("frontend", "frontend/i18n",
                       "react-i18next for i18n. Use useTranslation() hook. Never hardcode strings. Add keys to all "
                       "locale files.",
                       "i18next imports"));
  // Only the paths are searched, so translation files are noticed even when no translation package
  // is imported.
  if (file_contains([](const std::string& file) {
        return file.find("messages/") != std::string::npos || file.find("locales/") != std::string::npos ||
               file.find("i18n/") != std::string::npos;
      }))
    out.push_back(make("frontend", "frontend/locales",
                       "Locale files detected. When adding user-facing text, add translation keys to ALL locale "
                       "files, not just one language.",
                       "messages/ or locales/ directory"));
  if (has("vitest") || has_file("vitest.config.ts") || has_file("vitest.config.js"))
    out.push_back(make("testing", "testing/unit",
                       "Vitest for unit tests. Use describe/it/expect pattern. Mock external deps with vi.mock(). "
                       "Co-locate tests with source (file.test.ts next to file.ts).",
                       "vitest config/imports"));
  // Tested apart from Vitest, so a project with signs of both gets two "testing/unit" patterns.
  if (has("jest") || has_file("jest.config.ts") || has_file("jest.config.js"))
    out.push_back(make("testing", "testing/unit",
                       "Jest for unit tests. Use describe/it/expect pattern. Mock with jest.mock().",
                       "jest config/imports"));
  if (has("@playwright/test") || has_file("playwright.config.ts"))
    out.push_back(make("testing", "testing/e2e",
                       "Playwright for E2E tests. Tests in e2e/ directory. Use page.goto + locators. No hardcoded "
                       "waits \u2014 use waitForSelector.",
                       "playwright config/imports"));
  // The extension is the only condition, because Rust's unit tests need no imported package.
  if (counts("rs"))
    out.push_back(make("testing", "testing/rust",
                       "Rust #[test] and #[tokio::test] for unit tests. Tests in same file as code (mod tests {}). "
                       "Use assert_eq!/assert! macros. Run with cargo test.",
                       "Rust source files"));
  if (has("drizzle-orm"))
    out.push_back(make("backend", "backend/orm",
                       "Drizzle ORM for database. Define schemas in schema.ts files. Use Drizzle query builder \u2014 "
                       "no raw SQL unless absolutely necessary. Run migrations with drizzle-kit.",
                       "drizzle-orm imports"));
  if (has("@prisma/client") || has_file("prisma/schema.prisma"))
    out.push_back(make("backend", "backend/orm",
                       "Prisma ORM. Schema in prisma/schema.prisma. Use Prisma Client for queries. Run prisma migrate "
                       "for schema changes. Never modify the generated client.",
                       "prisma config/imports"));
  if (has("typeorm"))
    out.push_back(make("backend", "backend/orm",
                       "TypeORM for database. Use decorators (@Entity, @Column). Repository pattern for queries.",
                       "typeorm imports"));

  // Each file once (the entries are the graph's nodes, many per file), and
  // only names that show a style: "utils" or "app" fits every one.
  std::uint64_t kebab = 0, snake = 0, pascal = 0, camel = 0;
  // The views point into `entries`, which outlives the set. Without this step a file with many
  // nodes would outvote the others.
  std::set<std::string_view> named_files;
  for (const PatternEntry& entry : entries) named_files.insert(entry.file_path);
  for (const std::string_view file : named_files) {
    const std::string_view name = final_component(file);
    if (name.empty()) continue;
    std::string_view stem = name;
    // The extra 1 is the dot: "user-card.tsx" has 13 characters, less 3 and 1 leaves the 9 of
    // "user-card".
    if (auto extension = extension_of(name)) stem = name.substr(0, name.size() - extension->size() - 1);
    // ".gitignore" has no extension by the rule above, so its stem still starts with the dot and
    // it is left out.
    if (stem.empty() || stem.front() == '.') continue;
    const bool has_upper = std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool has_lower = std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // The first match decides, so a stem with both a hyphen and an underscore counts as kebab.
    // "userCard" is camel and "UserCard" pascal, while "utils" and "README" match no branch and
    // stay out of the total.
    if (stem.find('-') != std::string_view::npos) ++kebab;
    else if (stem.find('_') != std::string_view::npos) ++snake;
    else if (starts_upper(stem) && has_lower) ++pascal;
    else if (!starts_upper(stem) && has_upper) ++camel;
  }
  const std::uint64_t total = kebab + snake + pascal + camel;
  // With no file that shows a style there is nothing to report, and the division below would be by
  // zero.
  if (total > 0) {
    std::string_view style = "camelCase";
    std::uint64_t count = camel;
    // Ties go to the style tested first: kebab, snake, pascal, then camel. With 3 kebab and 3
    // pascal names the result is kebab-case.
    if (kebab >= snake && kebab >= pascal && kebab >= camel) style = "kebab-case", count = kebab;
    else if (snake >= pascal && snake >= camel) style = "snake_case", count = snake;
    else if (pascal >= camel) style = "PascalCase", count = pascal;
    // The cast drops the fraction, so 2 of 3 files give 66.
    const auto percent = static_cast<std::uint64_t>(static_cast<double>(count) / static_cast<double>(total) * 100.0);
    // The share must reach 41 after truncation. Counts of 4, 3, 2 and 1 give 40 for the leader,
    // and no naming pattern is added.
    if (percent > 40)
      out.push_back(make("naming", "naming/files",
                         fmt::format("File naming: {} ({}% of {} files). Follow this convention for new files.", style,
                                     percent, total),
                         fmt::format("{}: {}, snake: {}, pascal: {}, camel: {}", style, count, snake, pascal, camel)));
  }
  // Feature folders are tested first and exclude the type-based rule, so at most one structure
  // pattern is added, even when a feature holds its own hooks or services folder.
  if (folder_contains({"features/", "modules/", "domains/"}))
    out.push_back(make("structure", "structure/organization",
                       "Feature-based directory structure. Group by feature/domain, not by type. Each feature has its "
                       "own components, hooks, and utils.",
                       "features/ or modules/ directory detected"));
  else if (folder_contains({"components/", "hooks/", "services/", "utils/", "types/"}))
    out.push_back(make("structure", "structure/organization",
                       "Type-based directory structure: components/, hooks/, services/, utils/, types/. Follow this "
                       "organization for new files.",
                       "components/ or services/ directories detected"));
  return out;
}

}  // namespace patterns

// Convention detection over small trees: Next.js routers, Tailwind counted
// per entry, the naming percentage and its threshold, Vitest before Jest,
// import forms, folder structure, and which files are read at all.
#include "quality/project_conventions.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using patterns::detect_project_patterns;
using patterns::PatternEntry;

std::vector<PatternEntry> entries(std::initializer_list<const char*> paths) {
  std::vector<PatternEntry> out;
  for (const char* path : paths) out.push_back({path, "FUNCTION"});
  return out;
}

std::vector<std::string> categories(const std::vector<patterns::ProjectPattern>& found) {
  std::vector<std::string> out;
  for (const auto& pattern : found) out.push_back(pattern.category);
  return out;
}

const patterns::ProjectPattern* find(const std::vector<patterns::ProjectPattern>& found, std::string_view category) {
  for (const auto& pattern : found)
    if (pattern.category == category) return &pattern;
  return nullptr;
}

TEST(ProjectConventions, NextRouters) {
  testing_support::TempDir dir;
  EXPECT_TRUE(detect_project_patterns(dir.path(), {}).empty());
  auto pages = detect_project_patterns(dir.path(), entries({"next.config.ts"}));
  ASSERT_NE(find(pages, "frontend/framework"), nullptr);
  EXPECT_TRUE(find(pages, "frontend/framework")->rule.starts_with("Next.js with Pages Router."));
  EXPECT_EQ(find(pages, "frontend/framework")->evidence, std::vector<std::string>{"next.config.*"});
  auto app = detect_project_patterns(dir.path(), entries({"next.config.ts", "src/app/page.tsx"}));
  EXPECT_TRUE(find(app, "frontend/framework")->rule.starts_with("Next.js with App Router."));
}

TEST(ProjectConventions, TailwindCountsEveryEntryOfAFile) {
  testing_support::TempDir dir;
  dir.write("src/Button.tsx", "import { cn } from '@/lib/utils';\nexport const B = () => <b className=\"bg-red\" />;\n");
  std::vector<PatternEntry> list;
  for (int i = 0; i < 5; ++i) list.push_back({"./src/Button.tsx", "FUNCTION"});
  auto found = detect_project_patterns(dir.path(), list);
  ASSERT_NE(find(found, "frontend/styling"), nullptr);
  EXPECT_EQ(find(found, "frontend/styling")->evidence, std::vector<std::string>{"5 files use Tailwind classes"});
}

TEST(ProjectConventions, NamingPercentAndThreshold) {
  testing_support::TempDir dir;
  std::vector<PatternEntry> list;
  // Many graph nodes of one file count once; a single lower-case word
  // ("utils", "file7") shows no style and is no camelCase.
  for (int i = 0; i < 29; ++i)
    for (int node = 0; node < 3; ++node) list.push_back({"src/my-file" + std::to_string(i) + ".ts", "FUNCTION"});
  for (int i = 0; i < 21; ++i) list.push_back({"src/file" + std::to_string(i) + ".ts", ""});
  for (int i = 0; i < 10; ++i) list.push_back({"src/userStore" + std::to_string(i) + ".ts", ""});
  auto found = detect_project_patterns(dir.path(), list);
  ASSERT_NE(find(found, "naming/files"), nullptr);
  EXPECT_EQ(find(found, "naming/files")->rule,
            "File naming: kebab-case (74% of 39 files). Follow this convention for new files.");
  EXPECT_EQ(find(found, "naming/files")->evidence,
            std::vector<std::string>{"kebab-case: 29, snake: 0, pascal: 0, camel: 10"});
  auto lower_words = detect_project_patterns(dir.path(), entries({"app.py", "utils.py", "views.py", "models.py"}));
  EXPECT_EQ(find(lower_words, "naming/files"), nullptr);
  auto forty = detect_project_patterns(dir.path(), entries({"a-b.ts", "c-d.ts", "Eg.ts", "f_g.ts", "h_i.ts"}));
  EXPECT_EQ(find(forty, "naming/files"), nullptr);
}

TEST(ProjectConventions, ImportsOrderAndStructure) {
  testing_support::TempDir dir;
  dir.write("src/features/auth/a.test.ts",
            "import { describe } from 'vitest';\nimport jest from \"jest\";\nimport { useQuery } from "
            "'@tanstack/react-query/devtools';\nimport './styles.css';\nimport React from 'react';\n");
  dir.write("src/main.rs", "use std::io;\nuse axum::Router;\n");
  auto found = detect_project_patterns(dir.path(), entries({"src/features/auth/a.test.ts", "src/main.rs"}));
  EXPECT_EQ(categories(found),
            (std::vector<std::string>{"frontend/framework", "backend/framework", "frontend/data-fetching",
                                      "testing/unit", "testing/unit", "testing/rust",
                                      // "a.test" and "main" show no naming style.
                                      "structure/organization"}));
  EXPECT_TRUE(found[3].rule.starts_with("Vitest"));
  EXPECT_TRUE(found[4].rule.starts_with("Jest"));
  EXPECT_EQ(found.back().evidence, std::vector<std::string>{"features/ or modules/ directory detected"});
}

// Only files whose language can import an npm, PyPI or crates.io package
// are read; the names of the others still count. A C source whose comment
// reads like an import, or a Java class with a `className` field, names no
// framework; an extension no parser reads (a Vue component) may.
TEST(ProjectConventions, ReadsOnlyFilesThatCanImportTheRulesPackages) {
  testing_support::TempDir dir;
  dir.write("drivers/net/e1000.c", "/*\nimport React from 'react';\nuse tokio::io;\n*/\nint x;\n");
  dir.write("src/Widget.java", "class Widget { String className = \"text-bold flex \"; }\n");
  dir.write("web/App.vue", "<script>\nimport { ref } from 'vue';\n</script>\n");
  dir.write("api/main.py", "from fastapi import FastAPI\n");
  auto found = detect_project_patterns(
      dir.path(), entries({"./drivers/net/e1000.c", "./src/Widget.java", "./web/App.vue", "./api/main.py"}));
  EXPECT_EQ(find(found, "frontend/styling"), nullptr);
  ASSERT_NE(find(found, "frontend/framework"), nullptr);
  EXPECT_TRUE(find(found, "frontend/framework")->rule.starts_with("Vue.js."));
  EXPECT_NE(find(found, "backend/framework"), nullptr);
}

}  // namespace

// The danger-zone guard: the profile's pattern list as the console writes
// it, the refusal text, and the spellings that must not slip past it.
#include "tools/refactor/danger_zone.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using handlers_refactor::check_danger_zone;

const std::string kAdvice =
    "\n\nThe project profile marks these paths as off-limits to agent writes. Inspect the active policy with "
    "`code_profile(type=\"danger_zone\")`. To proceed anyway, remove the matching pattern from the profile in the web "
    "viewport (Project \u2192 Danger zone layer) or edit the file yourself.";

TEST(DangerZone, RefusalLinesForEachMatchingPath) {
  testing_support::TempDir root;
  root.write(".cvn/profile.json",
             R"([{"type":"danger_zone","config":{"patterns":["secrets/**",7,"*.pem","**/*.pem"]}}])");
  EXPECT_EQ(check_danger_zone(root.path(), {"./secrets/key", "src/a.ts", "cert.pem"}),
            "Refused: danger zone violation\n\n  secrets/key  (matched: secrets/**)\n  cert.pem  (matched: *.pem)" +
                kAdvice);
  EXPECT_EQ(check_danger_zone(root.path(), {"a/../secrets/k", "x.pem", "x.pem"}),
            "Refused: danger zone violation\n\n  secrets/k  (matched: secrets/**)\n  x.pem  (matched: *.pem)\n  x.pem  "
            "(matched: *.pem)" +
                kAdvice);
  EXPECT_FALSE(check_danger_zone(root.path(), {"/abs/secrets/k", "src/a.ts"}));
  EXPECT_FALSE(check_danger_zone(root.path(), {}));
  // Doubled slashes and repeated "./" after a relative start stay relative.
  for (const char* spelled : {".//secrets/k", "././secrets/k", "././/secrets/k", "secrets//k", "secrets/./k"})
    EXPECT_EQ(check_danger_zone(root.path(), {spelled}),
              "Refused: danger zone violation\n\n  secrets/k  (matched: secrets/**)" + kAdvice)
        << spelled;
}

TEST(DangerZone, AnAbsentProfileOrOneWithoutDangerZonesAllowsEverything) {
  testing_support::TempDir root;
  EXPECT_FALSE(check_danger_zone(root.path(), {"secrets/k"}));
  root.write(".cvn/profile.json", R"([{"type":"Danger_Zone","config":{"patterns":["secrets/**"]}}])");
  EXPECT_FALSE(check_danger_zone(root.path(), {"secrets/k"}));
  root.write(".cvn/profile.json", "[]");
  EXPECT_FALSE(check_danger_zone(root.path(), {"secrets/k"}));
}

// A profile that is there but cannot be read may hold zones nobody can see:
// every write is refused, with the reason, until it is fixed or removed.
TEST(DangerZone, AProfileThatCannotBeUsedRefusesEveryWrite) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {R"([{"type":"danger_zone","config":{"patterns":["secre)", "it is not valid JSON: "},
      {R"({"type":"danger_zone","config":{"patterns":["secrets/**"]}})", "it is not a JSON array of layers"},
      {"", "it is not valid JSON: "},
  };
  for (const auto& c : cases) {
    testing_support::TempDir root;
    root.write(".cvn/profile.json", c.text);
    auto refusal = check_danger_zone(root.path(), {"src/a.ts"});
    ASSERT_TRUE(refusal) << c.text;
    EXPECT_TRUE(refusal->starts_with("Refused: the project profile (.cvn/profile.json) cannot be used: " + c.reason))
        << *refusal;
    EXPECT_TRUE(refusal->ends_with(
        ". Its danger zones are unknown, so no file was written. Fix the file (a JSON array of layers) or remove it, "
        "then try again."))
        << *refusal;
    // Nothing to write needs no zones.
    EXPECT_FALSE(check_danger_zone(root.path(), {})) << c.text;
  }
  testing_support::TempDir root;
  std::filesystem::create_directories(root.path() / ".cvn" / "profile.json");
  auto refusal = check_danger_zone(root.path(), {"src/a.ts"});
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->starts_with("Refused: the project profile (.cvn/profile.json) cannot be used: it cannot be read: "))
      << *refusal;
}

}  // namespace

// The project profile's layers: only a top-level array counts, and only
// exact danger-zone layers with pattern arrays give patterns.
#include "workspace/profile_layers.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(DangerZones, OnlyExactDangerZoneLayersWithPatternArraysCount) {
  auto layers = handlers_build::profile_layers_from_text(
      R"([{"type":"danger_zone","config":{"patterns":["secrets/*",3,"infra/**"]}},)"
      R"({"type":"Danger_Zone","config":{"patterns":["x"]}},"text",)"
      R"({"type":"danger_zone","config":{"patterns":"y"}},{"type":"danger_zone"},)"
      R"({"type":"danger_zone","config":{"patterns":["db/*","secrets/*"]}}])");
  EXPECT_EQ(handlers_build::danger_zone_patterns(layers),
            (std::vector<std::string>{"secrets/*", "infra/**", "db/*", "secrets/*"}));
  // The object would count as a layer inside an array; alone at the top level it gives no layers.
  EXPECT_TRUE(handlers_build::profile_layers_from_text(R"({"type":"danger_zone","config":{"patterns":["a"]}})").empty());
  EXPECT_TRUE(handlers_build::profile_layers_from_text("not json").empty());
  testing_support::TempDir root;
  // Nothing is written yet, so a missing profile reads as empty rather than as an error.
  EXPECT_TRUE(handlers_build::load_profile_layers(root.path()).empty());
  root.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["db/*"]}}])");
  EXPECT_EQ(handlers_build::danger_zone_patterns(handlers_build::load_profile_layers(root.path())), std::vector<std::string>{"db/*"});
}

TEST(ProfileLayers, MissingNotJsonAndObjectProfilesHaveNoLayers) {
  testing_support::TempDir root;
  EXPECT_TRUE(handlers_build::load_profile_layers(root.path()).empty());
  root.write(".cvn/profile.json", "{not json");
  EXPECT_TRUE(handlers_build::load_profile_layers(root.path()).empty());
  root.write(".cvn/profile.json", R"({"layers":[{"type":"danger_zone"}]})");
  EXPECT_TRUE(handlers_build::load_profile_layers(root.path()).empty());
  // Loading keeps each array element, even the bare 3, hence two. Sorting out what is usable
  // happens later, in danger_zone_patterns.
  root.write(".cvn/profile.json", R"([{"type":"a"}, 3])");
  EXPECT_EQ(handlers_build::load_profile_layers(root.path()).size(), 2u);
}

}  // namespace

// Passwords in addresses: which addresses hold one, and the text that shows
// them with the password hidden.
#include <gtest/gtest.h>

#include "base/secret_redaction.h"

namespace {

TEST(UrlPasswords, OnlyAPasswordInTheUserInformationCountsAndIsHidden) {
  struct Case {
    std::string text;
    bool has_password;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"https://alice:s3cr3t@hub.example/reg.git", true, "https://alice:***@hub.example/reg.git"},
      {"https://x-access-token:ghp_abc@github.com/o/r.git", true, "https://x-access-token:***@github.com/o/r.git"},
      {"https://:pw@host", true, "https://:***@host"},
      // An "@" in the password, not escaped, still ends at the last one.
      {"http://u:p@ss@host:8080/hub", true, "http://u:***@host:8080/hub"},
      {"ssh://git@github.com/o/r.git", false, "ssh://git@github.com/o/r.git"},
      {"git@github.com:o/r.git", false, "git@github.com:o/r.git"},
      {"https://host:8080/a@b", false, "https://host:8080/a@b"},
      {"/srv/registry.git", false, "/srv/registry.git"},
      // Inside a message: every address, quoted or not, and the rest kept.
      {"git [\"push\", \"https://a:one@h/x\"] failed: to 'https://b:two@h/y'", true,
       "git [\"push\", \"https://a:***@h/x\"] failed: to 'https://b:***@h/y'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::url_has_password(c.text), c.has_password) << c.text;
    EXPECT_EQ(base::hide_url_passwords(c.text), c.shown) << c.text;
  }
}

}  // namespace

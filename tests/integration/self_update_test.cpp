// `cvn update` against a fake npm registry in the test process: the built
// cvn, run from a temporary folder of its own, replaces itself with the
// release's binary only when the tarball matches the registry's digest and
// holds a regular file; every failure leaves it as it was and no work
// folder behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "integration/npm_registry.h"
#include "integration/sri_integrity.h"
#include "support/fake_http_server.h"
#include "support/graph_service_fake.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// The tests run a linked or copied cvn as a child process against an HTTP server in the test
// process, and judge it by its exit code, its output and the state of its file. SetUp records the
// file's inode and size, make_tarball builds an archive, publish registers the registry's replies,
// update runs the child, and expect_untouched compares the file with the record. Replies must be
// registered before update, and tests that call publish and then re-register one address rely on
// the later reply taking the earlier one's place.
constexpr const char* kNewBinary = "#!/bin/sh\necho new release\n";

// A gzipped tarball made by Debian's tar from `files` (path -> content);
// `links` become symbolic links (path -> target).
std::string make_tarball(const fs::path& scratch, const std::map<std::string, std::string>& files,
                         const std::map<std::string, std::string>& links = {}) {
  // Calls within one test share the scratch folder. Without the removal, a tree built earlier
  // would leak into the next archive: the tarball meant to have no binary would still carry
  // package/bin/cvn.
  const fs::path tree = scratch / "tree";
  fs::remove_all(tree);
  fs::create_directories(tree / "package");
  // EXPECT and not ASSERT, because ASSERT leaves with a bare return, which does not compile in a
  // function that returns a string.
  for (const auto& [path, content] : files) EXPECT_TRUE(base::write_file_atomically(tree / path, content));
  for (const auto& [path, target] : links) {
    // create_symlink makes no parent folders. When `files` holds only package/real, package/bin
    // does not exist yet.
    fs::create_directories((tree / path).parent_path());
    // The target is stored as given and resolved from the link's own folder: ../real in
    // package/bin leads to package/real.
    fs::create_symlink(target, tree / path);
  }
  const fs::path archive = scratch / "made.tgz";
  // With -C the members are named from package/ down, not by the scratch path, and package/bin/cvn
  // is where the tests expect the binary to be looked for.
  auto tar = base::run_process({.argv = {"tar", "czf", archive.string(), "-C", tree.string(), "package"}});
  EXPECT_TRUE(tar && tar->success());
  return base::read_file(archive).value_or("");
}

// Identity of the program file before an update. A rename over it changes the inode, and a rewrite
// in place with other content would normally change the size.
struct Installed {
  fs::path exe;
  ino_t inode = 0;
  off_t size = 0;
};

// gtest builds a new fixture for each test, so no folder, server or program file is shared between
// tests.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "tmp");
    fs::create_directories(dir_.path() / "home");
    // A hard link is this test's own copy of the program: replacing it
    // renames a new file over the link and never touches the build's file.
    installed_.exe = dir_.path() / "bin" / "cvn";
    // With an error_code a failed link, for instance across file systems, does not throw but falls
    // through to the copy. The copy has no such argument and throws when it fails.
    std::error_code ec;
    fs::create_hard_link(testing_support::cvn_binary(), installed_.exe, ec);
    if (ec) fs::copy_file(testing_support::cvn_binary(), installed_.exe);
    struct stat info {};
    // A fatal failure in SetUp keeps the test body from running, so no test compares against an
    // inode of 0.
    ASSERT_EQ(::stat(installed_.exe.c_str(), &info), 0);
    installed_.inode = info.st_ino;
    installed_.size = info.st_size;
  }

  // Sets up the three answers an update asks for in turn: the latest version, the platform
  // package's metadata for that version, and the tarball the metadata points to. For 1.0.0 the
  // metadata sits under the platform package's name followed by /1.0.0.
  void publish(const std::string& version, const std::string& tarball, std::optional<std::string> integrity) {
    registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"name":"@corvane/cli","version":")" + version + "\"}"});
    nlohmann::json dist = {{"tarball", registry_.url() + "/tarballs/cvn.tgz"}};
    // Without a digest the key is left out altogether, not set to null; the "missing digest" case
    // needs this.
    if (integrity) dist["integrity"] = *integrity;
    registry_.on("GET", "/@corvane/" + std::string(update_check::platform_package()) + "/" + version,
                 FakeReply{.body = nlohmann::json{{"version", version}, {"dist", dist}}.dump()});
    registry_.on("GET", "/tarballs/cvn.tgz", FakeReply{.body = tarball, .content_type = "application/octet-stream"});
  }

  // Runs the test's own program file with HOME and TMPDIR inside dir_. The checks for leftover
  // work folders and for the user's settings file depend on those two. `registry` replaces the
  // fake server's address, as for a port where nobody listens.
  base::ProcessOutput update(std::vector<std::string> args = {"update", "--yes"},
                             std::optional<std::string> registry = std::nullopt) {
    // The program's path goes in front of the arguments, so the defaults give {exe, "update",
    // "--yes"}.
    auto out = base::run_process({.argv = [&] {
                                    std::vector<std::string> argv = {installed_.exe.string()};
                                    argv.insert(argv.end(), args.begin(), args.end());
                                    return argv;
                                  }(),
                                  .set_env = {{"HOME", (dir_.path() / "home").string()},
                                              {"TMPDIR", (dir_.path() / "tmp").string()},
                                              {"CVN_NPM_REGISTRY", registry.value_or(registry_.url())}}});
    // A child that could not be started fails the test here; the empty output returned then keeps
    // callers from reading through an empty result.
    EXPECT_TRUE(out);
    return out ? *out : base::ProcessOutput{};
  }

  // The program file is still the very file it was, and no work folder is left.
  void expect_untouched() const {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    struct stat info {};
    ASSERT_EQ(::stat(installed_.exe.c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, installed_.inode);
    EXPECT_EQ(info.st_size, installed_.size);
    // SetUp made this folder empty and TMPDIR points at it, so whatever is found here was left by
    // the child.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
    // The program's own folder is not under tmp, so a leftover beside the program needs a check of
    // its own.
    EXPECT_FALSE(fs::exists(installed_.exe.string() + ".new"));
  }

  testing_support::TempDir dir_;
  FakeHttpServer registry_;
  Installed installed_;
};

TEST_F(SelfUpdate, AVerifiedReleaseReplacesTheProgram) {
  const std::string tarball = make_tarball(dir_.path(), {{"package/bin/cvn", kNewBinary}, {"package/package.json", "{}"}});
  publish("1.0.0", tarball, update_check::sha512_integrity(tarball));
  auto out = update();
  ASSERT_EQ(out.exit_code, 0) << out.stdout_text << out.stderr_text;
  // Standard output is compared whole. 0.9.183 is the version the built cvn reports of itself, so
  // this text and the others that name it have to follow a version change.
  EXPECT_EQ(out.stdout_text,
            "Current: cvn 0.9.183\nChecking npm registry ... 1.0.0\nDownloading " + registry_.url() +
                "/tarballs/cvn.tgz ...\n✓ Updated to cvn 1.0.0\n");
  EXPECT_NE(out.stderr_text.find("  Restart Claude Code (or any MCP client) to activate cvn 1.0.0.\n"),
            std::string::npos);
  EXPECT_EQ(base::read_file(installed_.exe).value_or(""), kNewBinary);
  // The mask drops the set-id and sticky bits, leaving the nine permission bits to compare with
  // rwxr-xr-x.
  EXPECT_EQ(fs::status(installed_.exe).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
  // The release's binary is a shell script, so running the installed path shows that the new file
  // is both in place and executable.
  auto ran = base::run_process({.argv = {installed_.exe.string()}});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->stdout_text, "new release\n");
}

TEST_F(SelfUpdate, GlobalHooksAreReappliedAfterTheUpdate) {
  // The new program does nothing but echo a line, so the settings can only be cleaned by code of
  // the old one.
  const std::string tarball = make_tarball(dir_.path(), {{"package/bin/cvn", kNewBinary}});
  publish("1.0.0", tarball, update_check::sha512_integrity(tarball));
  // An entry of the old layout in the user's settings: the hooks command
  // clears it out of the global file.
  const fs::path settings = dir_.path() / "home/.claude/settings.json";
  ASSERT_TRUE(base::write_file_atomically(
      settings, R"({"hooks":{"PreToolUse":[{"matcher":"Read","hooks":[{"type":"command","command":"cvn hook block # corvane-hooks"}]}]}})"));
  auto out = update();
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  // These must be the last two lines, in this order: the hooks are reported after the update
  // itself.
  EXPECT_TRUE(out.stdout_text.ends_with("✓ Updated to cvn 1.0.0\n  Memory hooks refreshed (cvn hooks).\n"))
      << out.stdout_text;
  EXPECT_EQ(base::read_file(settings).value_or("").find("corvane-hooks"), std::string::npos);
}

TEST_F(SelfUpdate, AnUnverifiedOrUnusableTarballIsRefused) {
  const fs::path scratch = dir_.path() / "scratch";
  fs::create_directories(scratch);
  // make_tarball returns the archive's bytes, so the next call may reuse the scratch folder and
  // overwrite made.tgz.
  const std::string good = make_tarball(scratch, {{"package/bin/cvn", kNewBinary}});
  const std::string other = make_tarball(scratch, {{"package/bin/cvn", "#!/bin/sh\necho tampered\n"}});
  // The link resolves to a real file with the right content, so what is refused is the link itself
  // and not a missing target.
  const std::string linked = make_tarball(scratch, {{"package/real", kNewBinary}}, {{"package/bin/cvn", "../real"}});
  const std::string empty = make_tarball(scratch, {{"package/README", "no binary"}});
  // A SHA-1 digest is not proof enough, even a right one.
  const std::string sha1_only = "sha1-" + std::string(28, 'A');
  struct Case {
    std::string name;
    std::string tarball;
    std::optional<std::string> integrity;
    std::string error;
  };
  // The first three cases offer a usable archive and fail on the digest alone. The last two carry
  // a matching digest, so they get past verification and fail on what the archive holds. Their
  // messages stop before the path, which differs from run to run.
  const Case cases[] = {
      {"missing digest", good, std::nullopt,
       "npm metadata missing dist.integrity — refusing to install an unverified tarball"},
      {"wrong digest", good, update_check::sha512_integrity(other), "tarball failed verification"},
      {"sha1 only", good, sha1_only, "tarball failed verification"},
      {"linked binary", linked, update_check::sha512_integrity(linked),
       "cvn binary inside npm tarball is not a regular file: "},
      {"no binary", empty, update_check::sha512_integrity(empty), "cvn binary not found inside npm tarball at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Publishing again replaces the previous case's replies, including a digest that this case may
    // leave out.
    publish("1.0.0", c.tarball, c.integrity);
    auto out = update();
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_NE(out.stderr_text.find("Error: " + c.error), std::string::npos) << out.stderr_text;
    EXPECT_EQ(out.stdout_text.find("Updated"), std::string::npos);
    // The record from SetUp serves for the whole loop: one case that replaced the program would
    // fail the later ones too.
    expect_untouched();
  }
  // The expected path is named: inside a work folder that is gone again.
  auto out = update();
  // The registry still serves the loop's last case, the archive without a binary, so this run
  // repeats that failure.
  EXPECT_NE(out.stderr_text.find("/package/bin/cvn"), std::string::npos);
}

// Registries hand tarballs on to a content server with a redirect: it is
// followed, and what arrives there is judged by the digest like any other.
TEST_F(SelfUpdate, ATarballHandedOnByARedirectIsFollowedAndStillVerified) {
  const fs::path scratch = dir_.path() / "scratch";
  fs::create_directories(scratch);
  const std::string good = make_tarball(scratch, {{"package/bin/cvn", kNewBinary}});
  const std::string other = make_tarball(scratch, {{"package/bin/cvn", "#!/bin/sh\necho tampered\n"}});
  publish("1.0.0", good, update_check::sha512_integrity(good));
  // Only the tarball's address is changed. The metadata still carries the digest of `good`,
  // whatever the redirect leads to.
  registry_.on("GET", "/tarballs/cvn.tgz", FakeReply{.status = 302, .location = registry_.url() + "/cdn/cvn.tgz"});
  // An address that redirects to itself ends only if the client counts its redirects.
  registry_.on("GET", "/loop", FakeReply{.status = 301, .location = registry_.url() + "/loop"});

  // The redirect works but delivers other bytes than the digest was made from.
  registry_.on("GET", "/cdn/cvn.tgz", FakeReply{.body = other, .content_type = "application/octet-stream"});
  auto out = update();
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_TRUE(out.stderr_text.starts_with("Error: tarball failed verification")) << out.stderr_text;
  expect_untouched();

  registry_.on("GET", "/cdn/cvn.tgz", FakeReply{.status = 307, .location = registry_.url() + "/loop"});
  out = update();
  EXPECT_EQ(out.exit_code, 1);
  // Two redirects, the 302 and the 307, lead to /loop, so the limit of 5 is passed there. The
  // message therefore names the loop's 301 and its address, not the statuses before it.
  EXPECT_NE(out.stderr_text.find("Error: download failed: HTTP status 301 from " + registry_.url() +
                                 "/loop: more than 5 redirects"),
            std::string::npos)
      << out.stderr_text;
  expect_untouched();

  // The same redirect with the right bytes succeeds, which shows that the first refusal was due to
  // the content.
  registry_.on("GET", "/cdn/cvn.tgz", FakeReply{.body = good, .content_type = "application/octet-stream"});
  out = update();
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_NE(out.stdout_text.find("✓ Updated to cvn 1.0.0"), std::string::npos) << out.stdout_text;
  EXPECT_EQ(base::read_file(installed_.exe).value_or(""), kNewBinary);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
}

TEST_F(SelfUpdate, NothingIsDownloadedWithoutANewerReleaseOrAnAnswer) {
  const std::string tarball = make_tarball(dir_.path(), {{"package/bin/cvn", kNewBinary}});
  struct Case {
    std::string name;
    std::string latest_body;
    std::vector<std::string> args;
    int status;
    std::string stdout_text;
    std::string error;
  };
  // "lower" needs a comparison by number: 20 is below 183, while as text 0.9.20 would sort after
  // 0.9.183. It also passes no --yes and still exits with 0, so the version is compared before a
  // confirmation is called for. Where no version can be read, the line ends right after the dots.
  const Case cases[] = {
      {"same", R"({"version":"0.9.183"})", {"update", "--yes"}, 0,
       "Current: cvn 0.9.183\nChecking npm registry ... 0.9.183\nAlready up to date.\n", ""},
      {"lower", R"({"version":"0.9.20"})", {"update"}, 0,
       "Current: cvn 0.9.183\nChecking npm registry ... 0.9.20\nAlready up to date.\n", ""},
      {"no terminal", R"({"version":"1.0.0"})", {"update"}, 1,
       "Current: cvn 0.9.183\nChecking npm registry ... 1.0.0\n", "Error: non-interactive shell — pass --yes to apply"},
      {"no version", R"({"name":"x"})", {"update", "--yes"}, 1, "Current: cvn 0.9.183\nChecking npm registry ... \n",
       "Error: npm registry response missing `version`"},
      {"not json", "<html>", {"update", "--yes"}, 1, "Current: cvn 0.9.183\nChecking npm registry ... \n",
       "Error: invalid JSON from npm registry"},
      // A version that would walk the metadata address elsewhere.
      {"unusable", R"({"version":"9.0.0/../../evil"})", {"update", "--yes"}, 1,
       "Current: cvn 0.9.183\nChecking npm registry ... 9.0.0/../../evil\n",
       "Error: npm registry returned an unusable version `9.0.0/../../evil`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A complete release is published first and then only the latest-version answer is replaced. A
    // wrongly started download would thus be answered, and show up in the request count.
    publish("1.0.0", tarball, update_check::sha512_integrity(tarball));
    registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = c.latest_body});
    // The server's request list grows through the whole loop, so each case is measured from its
    // own start.
    const std::size_t before = registry_.requests().size();
    auto out = update(c.args);
    EXPECT_EQ(out.exit_code, c.status) << out.stderr_text;
    EXPECT_EQ(out.stdout_text, c.stdout_text);
    if (!c.error.empty()) {
      EXPECT_TRUE(out.stderr_text.starts_with(c.error)) << out.stderr_text;
    }
    EXPECT_EQ(registry_.requests().size(), before + 1);  // the latest-release question only
    expect_untouched();
  }
  // Nobody listens on the port, so the connection itself fails and there is no HTTP answer to
  // judge.
  const std::string closed = "http://127.0.0.1:" + std::to_string(graph_service_testing::free_port());
  auto out = update({"update", "--yes"}, closed);
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_TRUE(out.stderr_text.starts_with("Error: could not reach npm registry\n")) << out.stderr_text;
  expect_untouched();
}

}  // namespace

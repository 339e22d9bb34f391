// Rollback on an indexed project: the impact report (safe, break, cascade),
// removing a method inside its class, line ends kept, a file edited after
// indexing refused, and an unwritable file restoring every other one.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "books/book_services.h"
#include "books/capture.h"
#include "base/process.h"
#include "books/book_store.h"
#include "books/rollback.h"
#include "index/auto_index.h"
#include "index/quiet_index.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kCart =
    "class Cart:\r\n    def add(self, x):\r\n        return x\r\n\r\ndef helper():\r\n    return 1\r\n\r\n"
    "def lonely():\r\n    return 2\r\n";
const std::string kUses = "from a import helper, lonely\n\ndef use():\n    return helper()\n\ndef other():\n    return lonely()\n";
const std::string kExtra = "def spare():\n    return 3\n";

class RollbackTest : public ::testing::Test {
 protected:
  RollbackTest() {
    env_.set("HOME", (temp_.path() / "home").string());
    env_.set("CVN_CACHE_ROOT", (temp_.path() / "cache").string());
    env_.unset("CV_TEXT_PROVIDER");
    temp_.write("proj/a.py", kCart);
    temp_.write("proj/b.py", kUses);
    temp_.write("proj/ro/c.py", kExtra);
    indexing::QUIET_INDEX = true;
    {
      backend::WatchConfig config{.root = root()};
      auto graph = backend::Backend::connect("datalog", root(), config);
      EXPECT_TRUE(graph) << graph.error().message();
      auto run = backend::auto_index(*graph, config);
      EXPECT_TRUE(run) << run.error().message();
      auto& store = *graph->embedded_store();
      cart_ = ops::resolve_node_id(store, "Cart", "./a.py");
      add_ = ops::resolve_node_id(store, "add", "./a.py");
      helper_ = ops::resolve_node_id(store, "helper", "./a.py");
      lonely_ = ops::resolve_node_id(store, "lonely", "./a.py");
      use_ = ops::resolve_node_id(store, "use", "./b.py");
      spare_ = ops::resolve_node_id(store, "spare", "./ro/c.py");
    }
    EXPECT_NE(add_, "add");  // found in the graph
    EXPECT_NE(spare_, "spare");
  }

  fs::path root() const { return temp_.path() / "proj"; }

  void save(const std::string& id, std::vector<std::string> symbols) {
    books::Corvelle b;
    b.id = id;
    b.name = id + "-name";
    b.summary = "s";
    b.created_at = "t";
    b.branch = "corvelle/" + id;
    b.symbols = std::move(symbols);
    ASSERT_TRUE(books::save_book(root(), b));
  }
  books::State state_of(const std::string& id) {
    for (const auto& b : books::load_books(root()))
      if (b.id == id) return b.state;
    return books::State::Present;
  }

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
  std::string cart_, add_, helper_, lonely_, use_, spare_;
};

TEST_F(RollbackTest, ReportsThenRemovesTheSafeSetKeepingLineEnds) {
  save("qv_f", {cart_, add_, helper_, lonely_});
  save("qv_g", {use_});
  auto dry = ops::rollback_book(root(), "qv_f", false);
  ASSERT_TRUE(dry) << dry.error().message();
  EXPECT_EQ(*dry, "Rollback impact for `qv_f-name`:\n  safe to remove: 2 symbol(s)\n  ! breaks 1 caller-site group(s):\n    " +
                      lonely_ + ": 1 callsite(s)\n  ! cascade \u2014 these features depend on it (roll them back too, or "
                                "keep this):\n    qv_g: 1 callsite(s)\n\nDry run \u2014 nothing changed. Re-run with "
                                "--apply to remove the safe set.\nConflicts present: --apply removes only the safe "
                                "symbols and leaves the rest.\n");
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""), kCart);

  auto applied = ops::rollback_book(root(), "qv_f-name", true);
  ASSERT_TRUE(applied) << applied.error().message();
  // The method goes first; the class's span reaches into it and stays.
  EXPECT_THAT(*applied, HasSubstr("Applied \u2014 removed 1 safe symbol(s); 1 caller-break(s) + 1 cascade left"));
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""),
            "class Cart:\r\n\r\ndef helper():\r\n    return 1\r\n\r\ndef lonely():\r\n    return 2\r\n");
  EXPECT_EQ(state_of("qv_f"), books::State::RolledBack);
  EXPECT_EQ(base::read_file(root() / "b.py").value_or(""), kUses);

  auto none = ops::rollback_book(root(), "missing", false);
  EXPECT_EQ(none.error().message(), "no Corvelle named `missing` (see: cvn qv log)");
}

TEST_F(RollbackTest, FileEditedAfterIndexingIsRefused) {
  save("qv_f", {add_});
  ASSERT_TRUE(base::write_file_atomically(root() / "a.py", "# edited\r\n" + kCart));
  auto applied = ops::rollback_book(root(), "qv_f", true);
  ASSERT_FALSE(applied);
  EXPECT_THAT(applied.error().message(), HasSubstr("./a.py changed since it was indexed"));
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""), "# edited\r\n" + kCart);
  EXPECT_EQ(state_of("qv_f"), books::State::Present);
}

TEST_F(RollbackTest, AnUnwritableFileRestoresEveryFile) {
  save("qv_f", {add_, spare_});
  testing_support::hand_over(temp_.path());
  ASSERT_EQ(::chmod((root() / "ro").c_str(), 0555), 0);
  const std::string outcome = testing_support::run_unprivileged([&] {
    auto applied = ops::rollback_book(root(), "qv_f", true);
    return applied ? std::string("applied") : applied.error().message();
  });
  ::chmod((root() / "ro").c_str(), 0755);
  EXPECT_EQ(outcome, "rollback write failed \u2014 restored, nothing changed");
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""), kCart);
  EXPECT_EQ(base::read_file(root() / "ro" / "c.py").value_or(""), kExtra);
  EXPECT_EQ(state_of("qv_f"), books::State::Present);
}

}  // namespace

namespace {

class ScriptedProvider : public text_provider::TextProvider {
 public:
  base::Result<std::string> generate(const std::string&, const std::string&, std::optional<std::size_t>) const override {
    return std::string("NAME: Pricing\nSUMMARY: Adds prices.");
  }
  const std::string& model() const override { return name_; }

 private:
  std::string name_ = "scripted";
};

// Capture from a root below the top of its work tree: git names the
// changed files from the top, the graph from the root; files outside the
// root have no symbols here.
TEST(CaptureSymbols, ChangedFilesOfTheRootGiveTheirGraphSymbols) {
  testing_support::TempDir temp;
  testing_support::ScopedEnv env;
  env.set("HOME", (temp.path() / "home").string());
  env.set("CVN_CACHE_ROOT", (temp.path() / "cache").string());
  env.set("GIT_AUTHOR_NAME", "t");
  env.set("GIT_AUTHOR_EMAIL", "t@x");
  env.set("GIT_COMMITTER_NAME", "t");
  env.set("GIT_COMMITTER_EMAIL", "t@x");
  const fs::path top = temp.path() / "repo", root = top / "svc";
  auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", top.string()});
    auto out = base::run_process({.argv = args});
    ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : "");
  };
  temp.write("repo/README.md", "x\n");
  git({"init", "-q", "-b", "main"});
  git({"add", "."});
  git({"commit", "-q", "-m", "start"});
  git({"checkout", "-q", "-b", "work"});
  temp.write("repo/svc/price.py", "def price():\n    return 1\n\ndef discount():\n    return 2\n");
  temp.write("repo/other/price.py", "def elsewhere():\n    return 3\n");
  git({"add", "."});
  git({"commit", "-q", "-m", "prices"});
  indexing::QUIET_INDEX = true;
  std::string price, discount;
  {
    backend::WatchConfig config{.root = root};
    auto graph = backend::Backend::connect("datalog", root, config);
    ASSERT_TRUE(graph) << graph.error().message();
    ASSERT_TRUE(backend::auto_index(*graph, config));
    price = ops::resolve_node_id(*graph->embedded_store(), "price", "./price.py");
    discount = ops::resolve_node_id(*graph->embedded_store(), "discount", "./price.py");
  }
  capture::CaptureRequest request{.include_file = {},
                                  .exclude_symbol = {"discount"},
                                  .name = std::nullopt,
                                  .summary = std::nullopt,
                                  .intent = std::nullopt,
                                  .notes = std::nullopt,
                                  .repository = root,
                                  .provider = std::make_shared<ScriptedProvider>(),
                                  .created_at = "2026-01-01T00:00:00+00:00"};
  auto book = capture::capture_feature(request);
  ASSERT_TRUE(book) << book.error().message();
  EXPECT_EQ(book->name, "Pricing");
  EXPECT_NE(std::find(book->symbols.begin(), book->symbols.end(), price), book->symbols.end());
  EXPECT_EQ(std::find(book->symbols.begin(), book->symbols.end(), discount), book->symbols.end());
  for (const auto& symbol : book->symbols) EXPECT_EQ(symbol.find("other"), std::string::npos) << symbol;
  EXPECT_TRUE(std::is_sorted(book->symbols.begin(), book->symbols.end()));
  EXPECT_TRUE(fs::exists(root / ".corvelle" / (book->id + ".json")));
}

}  // namespace

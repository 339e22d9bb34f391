// The files found changed at start-up, followed until the watcher has taken
// each in: which of them an answer names, and the wait for all of them.
#include <gtest/gtest.h>

#include <thread>

#include "index/watch/changes_at_start.h"

namespace {

using namespace std::chrono_literals;
using watcher::ChangesAtStart;

TEST(ChangesAtStart, AnAnswerNamesAFileLeftOnlyByItsWholePath) {
  ChangesAtStart changes;
  changes.hand_over({"./fs/a.c", "./b.py"}, {"./gone.js"});
  struct Case {
    const char* text;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"// File: ./fs/a.c:17-18", {"./fs/a.c"}},
      {"callers: run (fs/a.c:3), main (b.py:9), again fs/a.c", {"./fs/a.c", "./b.py"}},
      {"defined in ./gone.js.", {"./gone.js"}},
      {"see xfs/a.c and sub/b.py", {}},
      {"fs/a.cpp and b.pyi are other files", {}},
      {"{\"file\":\"./b.py\"}", {"./b.py"}},
      {"nothing here", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(changes.left_named_in(c.text, 10), c.named) << c.text;
  EXPECT_EQ(changes.left_named_in("fs/a.c b.py gone.js", 2).size(), 2u);

  changes.taken_in("./b.py");
  EXPECT_EQ(changes.left_named_in("main (b.py:9)", 10), std::vector<std::string>{});
  EXPECT_EQ(changes.reading().total, 3u);
  EXPECT_EQ(changes.reading().left, 2u);
}

TEST(ChangesAtStart, TheHandedFilesAreQueuedOnceAndTheWaitEndsWithTheLast) {
  ChangesAtStart changes;
  EXPECT_TRUE(changes.wait_until_taken_in(std::chrono::steady_clock::now()));
  changes.hand_over({"./a.py"}, {"./b.py"});
  EXPECT_EQ(changes.take_handed().changed, std::vector<std::string>{"./a.py"});
  EXPECT_TRUE(changes.take_handed().changed.empty());
  EXPECT_FALSE(changes.wait_until_taken_in(std::chrono::steady_clock::now() + 20ms));

  std::thread worker([&] {
    changes.taken_in("./a.py");
    changes.taken_in("./b.py");
  });
  EXPECT_TRUE(changes.wait_until_taken_in(std::chrono::steady_clock::now() + 30s));
  worker.join();

  // A watcher that never started leaves nothing to wait for.
  changes.hand_over({"./c.py"}, {});
  changes.abandon();
  EXPECT_EQ(changes.reading().left, 0u);
  EXPECT_TRUE(changes.take_handed().changed.empty());
}

TEST(ChangesAtStart, TheFilesStayPendingUntilALinkingBegunAfterTheLastHasEnded) {
  ChangesAtStart changes;
  changes.linked(true);
  EXPECT_FALSE(changes.reading().linking);  // nothing was handed over
  changes.hand_over({"./a.py", "./b.py"}, {});
  changes.taken_in("./a.py");
  // A linking begun with b.py still left has not linked b.py's calls.
  changes.linked(false);
  changes.taken_in("./b.py");
  EXPECT_EQ(changes.reading().left, 0u);
  EXPECT_TRUE(changes.reading().linking);
  changes.linked(false);
  EXPECT_TRUE(changes.reading().linking);
  changes.linked(true);
  EXPECT_FALSE(changes.reading().linking);

  // A new hand-over starts over; a watcher that never started leaves
  // nothing pending.
  changes.hand_over({"./c.py"}, {});
  changes.taken_in("./c.py");
  EXPECT_TRUE(changes.reading().linking);
  changes.abandon();
  EXPECT_FALSE(changes.reading().linking);
}

TEST(ChangesAtStart, TheWaitForTheLinkingEndsWithALinkingBegunAfterTheLastFileOrAnAbandon) {
  ChangesAtStart changes;
  EXPECT_TRUE(changes.wait_until_linked(std::chrono::steady_clock::now()));  // nothing handed over
  changes.hand_over({"./a.py"}, {});
  EXPECT_FALSE(changes.wait_until_linked(std::chrono::steady_clock::now() + 20ms));
  changes.taken_in("./a.py");
  EXPECT_FALSE(changes.wait_until_linked(std::chrono::steady_clock::now() + 20ms));  // taken in, not linked
  std::thread linker([&] {
    changes.linked(false);  // begun before the last file: not the one waited for
    changes.linked(true);
  });
  EXPECT_TRUE(changes.wait_until_linked(std::chrono::steady_clock::now() + 30s));
  linker.join();

  changes.hand_over({"./b.py"}, {});
  std::thread gives_up([&] { changes.abandon(); });
  EXPECT_TRUE(changes.wait_until_linked(std::chrono::steady_clock::now() + 30s));
  gives_up.join();
}

}  // namespace

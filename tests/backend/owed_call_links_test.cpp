// The edited files whose own calls are still to be linked: a wait ends
// once every file owed before it is settled, each owe settled once. The
// list is the process's, so each case settles what it owed.
#include "backend/owed_call_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(OwedCallLinks, AWaitEndsOnceEveryFileOwedBeforeItIsSettled) {
  EXPECT_TRUE(backend::wait_for_owed_call_links(0ms)) << "nothing owed";

  backend::owe_own_call_links("./a.py");
  backend::owe_own_call_links("./b.py");
  EXPECT_FALSE(backend::wait_for_owed_call_links(0ms));
  backend::settle_own_call_links({"./a.py", "./never-owed.py"});
  EXPECT_FALSE(backend::wait_for_owed_call_links(0ms)) << "b.py is still owed";
  backend::settle_own_call_links({"./b.py"});
  EXPECT_TRUE(backend::wait_for_owed_call_links(0ms));
}

TEST(OwedCallLinks, AFileOwedAgainWhileItsLinksAreMadeStaysOwedUntilTheNewerOweIsSettled) {
  backend::owe_own_call_links("./a.py");  // handed to the linking run
  backend::owe_own_call_links("./a.py");  // edited again meanwhile
  backend::settle_own_call_links({"./a.py"});
  EXPECT_FALSE(backend::wait_for_owed_call_links(0ms));
  backend::settle_own_call_links({"./a.py"});
  EXPECT_TRUE(backend::wait_for_owed_call_links(0ms));
}

// A burst owes more files than a call waits for: their links come by
// batches of hundreds or from the idle relinking, and the wait ends at
// once, saying links are still owed, rather than at its bound. A few owed
// files are waited for as before.
TEST(OwedCallLinks, AWaitEndsAtOnceWhileMoreFilesAreOwedThanItWaitsFor) {
  std::set<std::string> burst;
  for (int i = 0; i < 40; ++i) burst.insert("./burst/f" + std::to_string(i) + ".c");
  for (const std::string& file : burst) backend::owe_own_call_links(file);
  std::future<bool> waited = std::async(std::launch::async, [] { return backend::wait_for_owed_call_links(1h, 32); });
  const bool ended = waited.wait_for(30s) == std::future_status::ready;
  backend::settle_own_call_links(burst);
  EXPECT_TRUE(ended) << "the wait went on for a burst's links";
  EXPECT_FALSE(waited.get());

  backend::owe_own_call_links("./a.py");
  std::future<bool> few = std::async(std::launch::async, [] { return backend::wait_for_owed_call_links(60s, 32); });
  backend::settle_own_call_links({"./a.py"});
  EXPECT_TRUE(few.get());
}

TEST(OwedCallLinks, AWaiterWakesWhenTheLinksLand) {
  backend::owe_own_call_links("./a.py");
  std::future<bool> waited = std::async(std::launch::async, [] { return backend::wait_for_owed_call_links(60s); });
  backend::settle_own_call_links({"./a.py"});
  EXPECT_TRUE(waited.get());
}

}  // namespace

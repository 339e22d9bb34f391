// The processor time of one header's write whose includes changed, on a
// store made beforehand of a real tree: such a write marks the files that
// include it due, and the writer is held all the while, so every edit
// behind it waits. Run: includers_due_bench <store> <tree root>
// <./path/of/file.h> [repetitions] [--no-include-index]. The store is
// written (a probe include is added and taken away again at each
// repetition), so give it a copy. The index of include texts is built
// first where the store lacks it, unless --no-include-index asks to time
// the way a store without it goes (every include node read).
//
// Measured (a store of 6,532 C files of Linux 6.1: include/, kernel/,
// fs/*.c and fs/ext4; 426,646 nodes, 2,980 include nodes, 18,288 include
// edges), median processor time of 18 writes, without the index and with
// it: ./fs/ext4/xattr.h 10.1 and 7.9 ms, ./include/linux/jbd2.h 15.3 and
// 12.9 ms, ./include/linux/kernfs.h 134.3 and 133.9 ms. The first round of
// the walk reads 1-3 include nodes instead of all 2,980; what is left is
// the walk's edges and marking the callers of the files it reaches (most of
// kernfs.h's time: sysfs.h and cgroup.h include it, and much of the tree
// includes those).
#include <cstring>

#include "repeated_file_writes.h"

int main(int argc, char** argv) {
  bool build_index = true;
  if (argc > 1 && std::strcmp(argv[argc - 1], "--no-include-index") == 0) {
    build_index = false;
    --argc;
  }
  if (build_index && argc > 1) {
    auto store = datalog_store::DatalogStore::open_migrating(argv[1]);
    if (!store) {
      fmt::print(stderr, "cannot open the store: {}\n", store.error().message());
      return 1;
    }
    if (auto built = store->build_qualified_name_index(); !built) {
      fmt::print(stderr, "cannot build the store's indexes: {}\n", built.error().message());
      return 1;
    }
  }
  return bench::time_repeated_writes(
      argc, argv, "includers_due_bench <store> <tree root> <./path/of/file.h> [repetitions] [--no-include-index]",
      // Each write changes the header's includes: a probe include every other time.
      [](const std::string& text, const std::string&, int i) {
        return i % 2 == 0 ? text + "\n#include <includers_due_probe.h>\n" : text;
      });
}

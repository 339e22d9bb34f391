// The processor time of one file's write whose class or struct fields
// change, on a store made beforehand of a real tree: such a write marks every
// recorded call routed through a field or a call's result due, and the
// writer is held all the while, so every edit behind it waits. Run:
// field_users_due_bench <store> <tree root> <./path/of/file.py or .c>
// [repetitions]. The store is written (a probe class is appended, and its
// fields change at each repetition), so give it a copy.
//
// Measured (a store of Python 3.11's standard library and 4,000 C files of
// Linux: 1.3 million edges, 323,702 recorded calls, 835 of them routed),
// ./pylib/__hello__.py (imported by no other file), median processor time
// of 18 writes, two runs each: 34.7 and 29.5 ms when every recorded call was
// read, 9.4 and 9.1 ms through the index of the routed ones.
//
// A write of a C file marked no field users (a breakpoint on the marking, a
// new 37 KB file of fs/ written three times over a store of 13,600 Linux
// files: never reached). On the Linux 6.1 tree the index holds 369 of
// 4,210,232 recorded calls (211 callers), so all it costs a fresh index of
// that tree is SQLite's check of each written row's evidence.
#include "repeated_file_writes.h"

int main(int argc, char** argv) {
  return bench::time_repeated_writes(
      argc, argv, "field_users_due_bench <store> <tree root> <./path/of/file.c or .py> [repetitions]",
      // Each write changes the probe class's or struct's fields: one field, then two.
      [](const std::string& text, const std::string& shown, int i) {
        if (shown.ends_with(".py"))
          return text + (i % 2 == 0 ? "\nclass FieldUsersProbe:\n    def __init__(self):\n        self.a = Path()\n"
                                    : "\nclass FieldUsersProbe:\n    def __init__(self):\n        self.a = Path()\n"
                                      "        self.b = Path()\n");
        return text + (i % 2 == 0 ? "\nstruct field_users_probe { int a; };\n"
                                  : "\nstruct field_users_probe { int a; int b; };\n");
      });
}

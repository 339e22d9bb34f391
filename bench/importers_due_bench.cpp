// The processor time of one Python file's write whose imports changed, on a
// store made beforehand of a real tree: such a write marks the files that
// import it due, and the writer is held all the while, so every edit behind
// it waits. Run: importers_due_bench <store> <tree root> <./path/of/file.py>
// [repetitions]. The store is written (a probe import is added and taken
// away again at each repetition), so give it a copy.
//
// Measured (a store of Python 3.11's standard library and 4,000 C files of
// Linux's fs, include/linux and kernel: 1.3 million edges, 24,298 of them
// imports, 20,729 of those #includes), ./pylib/logging/__init__.py, median
// processor time of 18 writes, two runs each: 146.9 and 135.6 ms when every
// import edge was read, 111.4 and 113.1 ms reading the 3,549 Python ones.
// Most of what is left is marking the callers and heirs of the 629 files
// the walk up the importers reaches.
#include "repeated_file_writes.h"

int main(int argc, char** argv) {
  return bench::time_repeated_writes(
      argc, argv, "importers_due_bench <store> <tree root> <./path/of/file.py> [repetitions]",
      // Each write changes the file's imports: a probe import every other time.
      [](const std::string& text, const std::string&, int i) {
        return i % 2 == 0 ? text + "\nimport importers_due_probe\n" : text;
      });
}

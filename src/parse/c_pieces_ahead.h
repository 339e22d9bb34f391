// The pieces of a C file of definition-macro tables, read beside its first
// parse.
//
// The grammar's error recovery loses most of such a file (a clock driver's
// `static SUNXI_CCU_GATE(...);` lines, a hundred of them), and the walk then
// reads the lost stretch again piece by piece (see c_recovery.h): the
// second reading came after the first parse and cost about as much again,
// on the path of an edit someone waits to see. Every piece between two
// lines that begin with `}` is a piece of any stretch that holds both
// lines, and a piece's tree depends only on the text and its bytes, so
// those pieces can be read before the stretch is known: by threads beside
// the first parse, from nothing. The walk takes the ones whose bytes are
// exactly a piece of its stretch; the first and last pieces of a stretch
// (whose edges the first tree decides) are read as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

class PiecesReadAhead {
 public:
  // Starts reading when `source` looks like tables of definition macros
  // (and threads can be had); reads nothing otherwise. `source` must
  // outlive this.
  explicit PiecesReadAhead(std::string_view source);
  // Stops the reading where it is (nobody took anything: the file's parse
  // failed or ran out of time) or waits for it; deletes the trees nobody
  // took.
  ~PiecesReadAhead();
  PiecesReadAhead(const PiecesReadAhead&) = delete;
  PiecesReadAhead& operator=(const PiecesReadAhead&) = delete;

  // The tree read ahead for exactly the bytes [start, end) of `source`, or
  // null (also for any text but the one given at the start, wherever else
  // it lies); the caller owns it. The first call waits for the reading.
  TSTree* take(std::string_view source, uint32_t start, uint32_t end);

  // The pieces the calling thread's walk takes from (see Scope), or null.
  static PiecesReadAhead* current();

  // While a scope lives, the stretches the calling thread reads again take
  // their pieces from `ahead` (none when null).
  class Scope {
   public:
    explicit Scope(PiecesReadAhead* ahead);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PiecesReadAhead* previous_;
  };

  // Whether `source` looks like tables of definition macros: enough lines
  // that begin with `static` and a macro's call with a string among its
  // arguments on that line (`static NAME(name, "text", ...`).
  static bool looks_tabled(std::string_view source);

 private:
  void wait();

  std::string_view source_;
  std::vector<TSRange> ranges_;
  std::vector<TSTree*> trees_;
  std::atomic<bool> stop_{false};
  bool taken_from_ = false;
  std::jthread reader_;
};

}  // namespace parser

// The import bindings a resolver run holds by file: its own readings,
// over the C headers' readings that the kept header tables hold for every
// run of the process.
//
// A run used to copy every header's bindings into a map of its own (about
// 20,000 headers on the Linux tree) and free them again at its end: most
// of the processor time of the own-call linker's run after each edit, time
// an edit's parse then waited for. The run now looks headers up in the
// shared map, which no run changes once it is shared; a file the run reads
// itself is kept in its own map and found there first, as the copy kept
// it (a header read for a caller's file before the tables came keeps that
// reading: the same texts give the same bindings). A C source's bindings
// an earlier run made are borrowed the same way (CallGraphReader::
// kept_source_imports).
//
// Threads: one run's; the shared map is read-only while shared.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "parse/import_bindings.h"

namespace call_targets::internal {

class ImportsByFile {
 public:
  using Bindings = std::vector<parser::ImportBinding>;
  using Map = std::unordered_map<std::string, Bindings>;

  // Looks up files beyond the run's own in `shared` too (nullptr: none).
  // `shared` outlives this run (the tables it belongs to are held by it).
  void share(const Map* shared) { shared_ = shared; }

  // Takes a file's bindings that an earlier run made, as its own reading
  // (no run changes them once kept).
  void borrow(const std::string& file, std::shared_ptr<const Bindings> bindings) {
    borrowed_.insert_or_assign(file, std::move(bindings));
  }

  // Whether the file's bindings were read (or asked for and found none).
  bool contains(const std::string& file) const {
    return own_.contains(file) || borrowed_.contains(file) || (shared_ != nullptr && shared_->contains(file));
  }

  // The file's bindings, or nullptr when the file's imports were never read.
  const Bindings* find(const std::string& file) const {
    if (auto found = own_.find(file); found != own_.end()) return &found->second;
    if (auto found = borrowed_.find(file); found != borrowed_.end()) return found->second.get();
    if (shared_ != nullptr)
      if (auto found = shared_->find(file); found != shared_->end()) return &found->second;
    return nullptr;
  }

  // The file's bindings; a file never read counts as read with none from
  // now on, as a map's operator[] made it.
  const Bindings& operator[](const std::string& file) {
    if (const Bindings* found = find(file)) return *found;
    return own_[file];
  }

  // The run's own entry of the file, made empty when it has none, for the
  // run to fill.
  Bindings& own(const std::string& file) { return own_[file]; }

 private:
  Map own_;
  std::unordered_map<std::string, std::shared_ptr<const Bindings>> borrowed_;
  const Map* shared_ = nullptr;
};

}  // namespace call_targets::internal

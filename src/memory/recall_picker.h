// The full-screen picker of `cvn recall import` without --from: choose a
// source namespace, mark its notes, import them into the destination with
// the same provenance and duplicate check as the non-interactive import.
//
// The state and its key handling are plain values (tested without a
// terminal); `recall_import` runs them on the terminal, restoring it on
// every way out.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "memory/local_memory.h"
#include "memory/local_memory_import.h"
#include "terminal/cell_buffer.h"
#include "terminal/keys.h"

namespace recall_picker {

enum class Screen { Namespaces, Engrams };

struct RecallPickerState {
  std::string destination;
  std::vector<std::string> candidates;
  std::size_t namespace_cursor = 0;
  Screen screen = Screen::Namespaces;
  std::string chosen;
  std::vector<local_memory::LocalMemoryEntry> entries;
  std::vector<bool> marks;
  std::size_t engram_cursor = 0;
  std::set<std::string> already_imported;
  bool done = false;
  std::optional<local_memory::ImportCounts> result;
};

// Applies one key; an import failure is returned (the picker then ends).
base::Status handle_key(RecallPickerState& state, const terminal::KeyEvent& key);

// One frame of the current screen.
void draw(terminal::CellBuffer& frame, const RecallPickerState& state);

// The interactive import; `destination` defaults to the current project.
base::Status recall_import(const std::optional<std::string>& destination);

}  // namespace recall_picker

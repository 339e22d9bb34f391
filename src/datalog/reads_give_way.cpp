// Reads that give way; see reads_give_way.h.
#include "datalog/reads_give_way.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace datalog {

namespace {

// Points at the caller's own function object, not a copy, so that object must outlive the scope
// that installed it.
thread_local const GiveWay* installed = nullptr;
thread_local const GiveWay* installed_pause = nullptr;

struct Readers {
  std::shared_mutex mutex;
  // Addresses serve only as identities here and are never dereferenced.
  std::unordered_set<const void*> connections;
};

Readers& readers() {
  static Readers kept;
  return kept;
}

}  // namespace

ReadsGiveWay::ReadsGiveWay(const GiveWay* give_way, const GiveWay* pause)
    : previous_(installed), previous_pause_(installed_pause) {
  // A null or empty hook leaves the enclosing scope's hook in force: inside a scope with hook A, a
  // nested scope given null still calls A.
  if (give_way != nullptr && *give_way) installed = give_way;
  if (pause != nullptr && *pause) installed_pause = pause;
}

ReadsGiveWay::~ReadsGiveWay() {
  // Scopes on one thread must end in reverse order of creation, or an ended scope's hook comes
  // back.
  installed = previous_;
  installed_pause = previous_pause_;
}

const GiveWay* current_give_way() { return installed; }
const GiveWay* current_pause() { return installed_pause; }

void note_reader_connection(const void* connection) {
  Readers& kept = readers();
  std::unique_lock lock(kept.mutex);
  kept.connections.insert(connection);
}

void forget_connection(const void* connection) {
  Readers& kept = readers();
  std::unique_lock lock(kept.mutex);
  // A later connection may get the same address, and a leftover entry would make it pass for a
  // reader.
  kept.connections.erase(connection);
}

void pause_inside_read(const void* connection) {
  if (installed_pause == nullptr) return;
  {
    // The block drops the lock before the hook runs; a hook waiting under it would hold up every
    // thread adding or removing a connection.
    Readers& kept = readers();
    std::shared_lock lock(kept.mutex);
    if (!kept.connections.contains(connection)) return;
  }
  (*installed_pause)();
}

void pause_between_steps() {
  if (installed_pause != nullptr) (*installed_pause)();
}

const GiveWay* give_way_on(const void* connection) {
  if (installed == nullptr) return nullptr;
  Readers& kept = readers();
  std::shared_lock lock(kept.mutex);
  return kept.connections.contains(connection) ? installed : nullptr;
}

}  // namespace datalog

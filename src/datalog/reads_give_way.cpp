// Reads that give way; see reads_give_way.h.
#include "datalog/reads_give_way.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace datalog {

namespace {

thread_local const GiveWay* installed = nullptr;

struct Readers {
  std::shared_mutex mutex;
  std::unordered_set<const void*> connections;
};

Readers& readers() {
  static Readers kept;
  return kept;
}

}  // namespace

ReadsGiveWay::ReadsGiveWay(const GiveWay* give_way) : previous_(installed) {
  if (give_way != nullptr && *give_way) installed = give_way;
}

ReadsGiveWay::~ReadsGiveWay() { installed = previous_; }

const GiveWay* current_give_way() { return installed; }

void note_reader_connection(const void* connection) {
  Readers& kept = readers();
  std::unique_lock lock(kept.mutex);
  kept.connections.insert(connection);
}

void forget_connection(const void* connection) {
  Readers& kept = readers();
  std::unique_lock lock(kept.mutex);
  kept.connections.erase(connection);
}

const GiveWay* give_way_on(const void* connection) {
  if (installed == nullptr) return nullptr;
  Readers& kept = readers();
  std::shared_lock lock(kept.mutex);
  return kept.connections.contains(connection) ? installed : nullptr;
}

}  // namespace datalog

// The bytes of rows a watch's file workers hold; see held_rows_budget.h.
#include "index/watch/held_rows_budget.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace watcher {

HeldRowsBudget::Share::Share(HeldRowsBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {
  budget_->add(bytes_);
}

HeldRowsBudget::Share::~Share() { release(); }

HeldRowsBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

HeldRowsBudget::Share& HeldRowsBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void HeldRowsBudget::Share::release() {
  if (budget_ != nullptr) budget_->remove(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

bool HeldRowsBudget::wait_for_room(std::chrono::milliseconds at_most) {
  std::unique_lock lock(mutex_);
  if (held_ <= most_bytes_) return false;
  ++waits_;
  freed_.wait_for(lock, at_most, [&] { return held_ <= most_bytes_; });
  return true;
}

bool HeldRowsBudget::over() const {
  std::lock_guard lock(mutex_);
  return held_ > most_bytes_;
}

std::size_t HeldRowsBudget::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t HeldRowsBudget::most_held_bytes() const {
  std::lock_guard lock(mutex_);
  return most_held_;
}

std::uint64_t HeldRowsBudget::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void HeldRowsBudget::add(std::size_t bytes) {
  // Each new high by a step of this many bytes is logged, to tell from the
  // server's log what the rows held when its memory rose.
  constexpr std::size_t kLoggedStep = std::size_t{32} << 20;
  std::size_t logged = 0;
  {
    std::lock_guard lock(mutex_);
    held_ += bytes;
    if (held_ / kLoggedStep > most_held_ / kLoggedStep) logged = held_;
    most_held_ = std::max(most_held_, held_);
  }
  if (logged != 0)
    spdlog::info("files' rows waiting for the writer: {} MB held, the most so far (budget {} MB)", logged >> 20,
                 most_bytes_ >> 20);
}

void HeldRowsBudget::remove(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(held_, bytes);
  }
  freed_.notify_all();
}

}  // namespace watcher

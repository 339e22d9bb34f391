// See update_check.h.
#include "workspace/update_check.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <mutex>
#include <thread>
#include <utility>

#include "base/process_exit.h"
#include "base/program_version.h"
#include "workspace/check_cache_record.h"

namespace update_check {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::uint64_t read_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars would also take a leading "-" for signed types only, but be
  // explicit: anything but digits to the end, or an overflow, reads as 0.
  if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

std::mutex& check_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& registered_check() {
  static std::function<void()> check;
  return check;
}

}  // namespace

Version parse_version(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  while (text.starts_with('v')) text.remove_prefix(1);
  std::uint64_t parts[3] = {0, 0, 0};
  for (int index = 0; index < 3; ++index) {
    const auto dot = text.find('.');
    parts[index] = read_piece(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

std::optional<std::string> cached_newer_version() {
  const integration::CheckCache cache = integration::load_check_cache(integration::check_cache_path());
  if (cache.latest_seen.empty()) return std::nullopt;
  if (parse_version(cache.latest_seen) <= parse_version(base::kProgramVersion)) return std::nullopt;
  return cache.latest_seen;
}

void register_update_check(std::function<void()> check) {
  std::lock_guard lock(check_mutex());
  registered_check() = std::move(check);
}

void spawn_update_check() {
  std::function<void()> check;
  {
    std::lock_guard lock(check_mutex());
    check = registered_check();
  }
  if (!check) return;
  // A new thread inherits the creating thread's signal mask: block the
  // stop signals around its creation so a SIGTERM meant for the command
  // is never delivered to the check (where nothing handles it and the
  // default action would end the process by signal), and SIGCHLD, which
  // would be lost there for a command that waits on its children by it.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&stop_signals, signal_number);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  try {
    // The token is taken here, before the thread exists, so a command that
    // ends at once still sees the check as running.
    std::thread([check = std::move(check), running = base::BackgroundWork()] { check(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the check is a courtesy, the command goes on.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace update_check

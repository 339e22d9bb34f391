// The dashboard's entry and event loop; see run_tui.h.
#include "squad_ui/run_tui.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include "base/panic.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad_ui/draw.h"
#include "squad_ui/squad_app.h"
#include "squad_ui/squad_ops.h"
#include "terminal/cell_buffer.h"
#include "terminal/full_screen.h"
#include "terminal/input_reader.h"
#include "terminal/screen_session.h"

namespace squad_tui {
namespace {

constexpr std::chrono::milliseconds kInputWait{400};
constexpr std::size_t kWheelStep = 3;

// While the dashboard owns the screen, anything written to standard error
// (a background check's progress, the roster loader's warning) would land
// on the frame: it goes to `.conductor/dashboard.log` instead, and the
// original standard error comes back before the terminal is restored, also
// when the process panics.
std::atomic<int> g_saved_stderr{-1};

void put_stderr_back() {
  int saved = g_saved_stderr.exchange(-1);
  if (saved < 0) return;
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

class StderrToLog {
 public:
  explicit StderrToLog(const std::filesystem::path& root) {
    static std::atomic<bool> hooked{false};
    if (!hooked.exchange(true)) {
      base::PanicHook previous = base::take_panic_hook();
      base::set_panic_hook([previous](const base::PanicInfo& info) {
        put_stderr_back();
        if (previous) previous(info);
      });
    }
    auto opened = squad::open_conductor_file(root, "dashboard.log", O_WRONLY | O_CREAT | O_APPEND);
    int log = opened ? *opened : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (log < 0) return;
    int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0 && ::dup2(log, STDERR_FILENO) >= 0) {
      g_saved_stderr = saved;
    } else if (saved >= 0) {
      ::close(saved);
    }
    ::close(log);
  }
  ~StderrToLog() { put_stderr_back(); }
  StderrToLog(const StderrToLog&) = delete;
  StderrToLog& operator=(const StderrToLog&) = delete;
};

base::Status run_loop(SquadApp& app, terminal::InputReader& input, terminal::Terminal& screen) {
  while (true) {
    if (app.quit) return {};
    app.poll_merge_check();
    app.drain_notices();
    if (app.needs_clear) {
      if (auto cleared = screen.clear(); !cleared) return cleared;
      app.needs_clear = false;
    }
    screen.autoresize();
    if (auto shown = screen.draw([&](terminal::CellBuffer& frame) { draw(frame, app); }); !shown) return shown;
    auto event = input.poll_event(kInputWait);
    if (!event) return base::fail(event.error());
    if (!*event) {
      ++app.ticks;
      app.refresh();
      app.poll_chat_toast();
      app.update_available = squad_ops().cached_newer_version();
      continue;
    }
    apply_event(app, **event);
  }
}

}  // namespace

void apply_event(SquadApp& app, const terminal::Event& event) {
  if (auto* key = std::get_if<terminal::KeyEvent>(&event)) {
    if (key->kind != terminal::KeyKind::Release) app.handle_key(*key);
  } else if (auto* mouse = std::get_if<terminal::MouseEvent>(&event)) {
    if (mouse->kind == terminal::MouseEvent::Kind::WheelUp)
      app.scroll = app.scroll > SIZE_MAX - kWheelStep ? SIZE_MAX : app.scroll + kWheelStep;
    else if (mouse->kind == terminal::MouseEvent::Kind::WheelDown)
      app.scroll = app.scroll < kWheelStep ? 0 : app.scroll - kWheelStep;
  }
}

base::Status run_tui(const std::filesystem::path& root) {
  // Nothing runs without one: a failing status, not a success.
  if (!terminal::stdin_and_stdout_are_terminals()) return base::fail("{}", kNeedsTerminal);
  terminal::SessionOptions options;
  options.mouse = true;
  options.paste = true;
  options.focus = true;
  auto session = terminal::ScreenSession::start(options);
  if (!session) return base::fail(session.error());
  base::Status outcome;
  {
    // The background check may print its notice: the log takes it.
    StderrToLog quiet(root);
    squad_ops().spawn_update_check();
    terminal::InputReader input;
    terminal::Terminal screen;
    SquadApp app = SquadApp::create(root);
    app.refresh();
    outcome = run_loop(app, input, screen);
  }
  [[maybe_unused]] auto restored = session->restore();
  return outcome;
}

}  // namespace squad_tui

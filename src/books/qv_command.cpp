// See qv_command.h.
#include "books/qv_command.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/env_switch.h"
#include "base/output.h"
#include "base/text.h"
#include "books/auto_capture.h"
#include "books/book_hooks.h"
#include "books/book_markdown.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/book_views.h"
#include "books/bundles.h"
#include "books/capture.h"
#include "books/hub_remote.h"
#include "books/markers.h"
#include "books/recall.h"
#include "books/rollback.h"
#include "books/session_pointer_record.h"
#include "cli/error_report.h"
#include "records/file_name_id.h"

namespace ops {

namespace fs = std::filesystem;

namespace {

// Built once in run_qv_command and shared by every handler through Arms, so whatever one run
// stamps with `now` bears the same time, and each path is taken from the same root.
struct RunContext {
  fs::path root;
  std::string now;
};

// What the subcommand leaves to print: a text, or nothing when it wrote
// its own output.
using Outcome = base::Result<std::optional<std::string>>;

// Lifts a plain string result into an Outcome. An error passes through unchanged; a text is moved
// into the optional, and from then on it will be printed, even when it is empty. Only an optional
// that holds nothing prints nothing.
Outcome text(base::Result<std::string> result) {
  if (!result) return std::unexpected(result.error());
  return std::optional<std::string>(std::move(*result));
}

// The whole of standard input; input that is not valid UTF-8 counts as
// empty.
std::string read_stdin() {
  std::string data;
  char buffer[65536];
  // A pipe may deliver its data in pieces, so the loop reads until a call returns 0. A read broken
  // off by a signal is tried again; another error ends the loop just as the end of input does.
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  // The check waits for the whole input, since a character of several bytes may be split between
  // two reads and each half alone would look invalid.
  return base::is_valid_utf8(data) ? data : std::string();
}

// The session that `chapter` files into: the pointer's, when it names one
// plain file name, else "default".
std::string current_session(const fs::path& root) {
  auto pointer = books::read_session_pointer(root);
  // A missing pointer and an id that fails the check end the same way, so `chapter` never stops
  // for want of a session: such chapters gather under "default".
  if (!pointer || !records::validate_file_name_id(pointer->session_id, "session id")) return "default";
  return pointer->session_id;
}

// The visitor over the subcommands, one overload per type: a subcommand added to the variant
// without an overload here does not compile. Handlers hand their closing text back rather than
// print it, and run_qv_command adds the line feed.
struct Arms {
  const RunContext& run;

  Outcome operator()(const cli::qv::Save& save) const {
    std::optional<std::string> notes = save.notes;
    // A notes file wins over notes given inline: its content replaces them whole. It is read and
    // checked before anything is captured, so a bad path or bad bytes end the run early.
    if (save.notes_file) {
      auto content = base::read_file(*save.notes_file);
      if (!content) return std::unexpected(content.error());
      if (!base::is_valid_utf8(*content))
        return base::fail("{}: stream did not contain valid UTF-8", save.notes_file->string());
      notes = std::move(*content);
    }
    // Asked for before the capture starts, so that a save without a provider stops here and
    // capture_feature is not called.
    auto provider = text_provider();
    if (!provider) return base::fail("no LLM provider \u2014 set CV_TEXT_PROVIDER for the summary");
    // The summary is left unset and the provider goes along in the request. `notes` is moved into
    // it and must not be read afterwards.
    capture::CaptureRequest request{.include_file = save.include_file,
                                    .exclude_symbol = save.exclude_symbol,
                                    .name = save.name,
                                    .summary = std::nullopt,
                                    .intent = save.intent,
                                    .notes = std::move(notes),
                                    .repository = run.root,
                                    .provider = provider,
                                    .created_at = run.now};
    auto book = capture::capture_feature(request);
    if (!book) return std::unexpected(book.error());
    // A first book saved on the default branch itself starts at HEAD: it
    // holds no commit, only the place the next book starts from. "Saved"
    // alone read as if the work just committed were in it.
    if (book->base_ref == book->head_ref)
      return std::optional<std::string>(fmt::format(
          "Saved `{}` ({}) as a starting point: it holds no commit, since a first book starts where HEAD leaves "
          "the default branch and HEAD ({}) is on it. The next save holds what is committed after it; to capture "
          "work already committed, save from a branch that holds it",
          book->name, book->id, ops::first_chars(book->head_ref, 7)));
    return std::optional<std::string>(fmt::format("Saved `{}` ({}). {}", book->name, book->id, book->summary));
  }
  Outcome operator()(const cli::qv::Show& show) const { return text(show_book(run.root, show.name)); }
  Outcome operator()(const cli::qv::Book& command) const {
    // The one handler whose Outcome may hold no text, so the result is returned as it comes and
    // not wrapped by text().
    return read_book(run.root, command.name, command.export_, command.no_pager);
  }
  Outcome operator()(const cli::qv::Log& log) const {
    // The listing leaves such files out; said on standard error, so the
    // JSON listing stays what it was.
    for (const auto& entry : books::unreadable_books(run.root))
      base::write_stderr(fmt::format("warning: {}\n", books::describe(entry)));
    return text(feature_log(run.root, log.query, log.json, log.verbose));
  }
  Outcome operator()(const cli::qv::Rollback& rollback) const {
    return text(rollback_book(run.root, rollback.name, rollback.apply));
  }
  Outcome operator()(const cli::qv::Pull& pull) const { return text(pull_book(run.root, pull.target, pull.apply)); }
  Outcome operator()(const cli::qv::Push& push) const { return text(export_bundle(run.root, push.name, push.file)); }
  Outcome operator()(const cli::qv::Remote& remote) const {
    // The lambda takes any type, unlike Arms, so the compiler does not point out a remote
    // subcommand that has no branch. Each one added to the variant needs its own `if constexpr`
    // with a return.
    return std::visit(
        [&](const auto& sub) -> Outcome {
          using T = std::decay_t<decltype(sub)>;
          if constexpr (std::is_same_v<T, cli::qv::remote::Add>) return text(qv_remote::set_remote(run.root, sub.url));
          if constexpr (std::is_same_v<T, cli::qv::remote::Push>)
            return text(qv_remote::publish(run.root, sub.name, sub.force));
          if constexpr (std::is_same_v<T, cli::qv::remote::Pull>)
            return text(qv_remote::fetch_published(run.root, sub.name));
          if constexpr (std::is_same_v<T, cli::qv::remote::Search>)
            return text(qv_remote::search_published(run.root, sub.query, sub.json));
          if constexpr (std::is_same_v<T, cli::qv::remote::List>)
            return text(qv_remote::list_published(run.root, sub.json));
        },
        remote.command);
  }
  Outcome operator()(const cli::qv::Chapter& chapter) const {
    std::optional<std::string> sub;
    // A sub of white space alone counts as not given. Trimming serves the test only: "  " becomes
    // none, while " api " is passed on with its blanks.
    if (chapter.sub && !base::trim_white_space(*chapter.sub).empty()) sub = chapter.sub;
    if (auto ok = book::append_chapter(run.root, current_session(run.root), run.now, chapter.text, chapter.tag, sub);
        !ok)
      return std::unexpected(ok.error());
    return std::optional<std::string>("chapter recorded");
  }
  Outcome operator()(const cli::qv::Watch& watch) const {
    if (auto* install = std::get_if<cli::qv::watch::Install>(&watch.command)) {
      if (auto ok = hook::install_book_hooks(install->scope); !ok) return std::unexpected(ok.error());
      return std::optional<std::string>("book hooks installed");
    }
    // Whatever is not Install is taken to be Uninstall; std::get would throw for a third
    // alternative, so a new one has to be handled above this line.
    const auto& uninstall = std::get<cli::qv::watch::Uninstall>(watch.command);
    auto removed = hook::uninstall_book_hooks(uninstall.scope);
    if (!removed) return std::unexpected(removed.error());
    // `*removed` tells whether there were hooks to remove. Finding none is a success with its own
    // wording, so uninstalling twice does no harm to a script.
    return std::optional<std::string>(*removed ? "book hooks removed" : "no book hooks found");
  }
  Outcome operator()(const cli::qv::AutoCapture&) const {
    const std::string payload = read_stdin();
    // Unlike Save, this does not stop when there is no provider: auto_capture gets the result of
    // text_provider() as it is, and the text it returns is what the run prints.
    return std::optional<std::string>(autocapture::auto_capture(run.root, payload, run.now, text_provider()));
  }
  Outcome operator()(const cli::qv::SessionPointer&) const {
    autocapture::record_session_pointer(run.root, read_stdin());
    return std::optional<std::string>("");
  }
  Outcome operator()(const cli::qv::StripMarkers& strip) const {
    if (strip.range)
      base::write_stderr("qv strip-markers: --range is ignored \u2014 strip-markers always scans the working tree\n");
    auto result = markers::strip_markers(run.root, strip.apply);
    std::string out;
    // Both lists must be empty. With only failed files, markers were found after all, and "no
    // inline markers" would contradict the error returned at the end.
    if (result.markers.empty() && result.failed_files.empty()) {
      out = "no inline markers found in the working tree";
    } else {
      for (const auto& m : result.markers) out += fmt::format("{}:{}: {}\n", m.file, m.line, m.text);
      // The count covers the markers listed above it, not the failed files. The line feeds at the
      // end are trimmed below, because whoever prints the text adds one.
      if (strip.apply)
        out += fmt::format("\nstripped {} marker line(s) \u2014 uncommitted, review with `git diff`\n",
                           result.markers.size());
      else
        out += fmt::format("\n{} marker(s) found (dry run \u2014 pass --apply to rewrite)\n", result.markers.size());
      while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    }
    if (result.failed_files.empty()) return std::optional<std::string>(out);
    // Files that could not be rewritten are named, not counted as stripped.
    base::write_stdout(out + "\n");
    for (const auto& f : result.failed_files) base::write_stderr(fmt::format("qv strip-markers: cannot write {}\n", f));
    return base::fail("{} file(s) with markers could not be rewritten", result.failed_files.size());
  }
  Outcome operator()(const cli::qv::Recall& command) const {
    // A search without hits is no error: format_hits turns the empty list into a text too.
    return std::optional<std::string>(
        recall::format_hits(recall::search(run.root, command.query, static_cast<size_t>(command.limit)), command.json));
  }
};

}  // namespace

bool corvelle_enabled() { return util::env_is_truthy("CV_CORVELLE"); }

// The switch is tested before anything else, so a disabled run reads neither the current directory
// nor standard input and reaches no handler. Otherwise root and time are fixed, the handler runs,
// and its text is printed in one place.
base::Status run_qv_command(const cli::cmd::Qv& command) {
  if (!corvelle_enabled()) {
    base::write_stdout("Corvelle is disabled \u2014 set CV_CORVELLE=1 to enable.\n");
    // A command the user or a script ran did nothing: status 0 read as a
    // save (or push, rollback) done. The hook targets keep 0, so that a
    // client's session is not told of a failure at every turn.
    const bool hook_target = std::holds_alternative<cli::qv::AutoCapture>(command.command) ||
                             std::holds_alternative<cli::qv::SessionPointer>(command.command);
    if (hook_target) return {};
    // The notice above has told the user what happened; this error is returned so that the run
    // does not count as a success.
    return std::unexpected(cli::already_reported());
  }
  std::error_code ec;
  // The current directory may have been deleted or be unreadable. The overload with an error code
  // turns that into an ordinary error where the other one would throw.
  fs::path root = fs::current_path(ec);
  if (ec) return base::fail("cannot read the current directory: {}", ec.message());
  const RunContext run{root, now_text()};
  auto outcome = std::visit(Arms{run}, command.command);
  if (!outcome) return std::unexpected(outcome.error());
  // The first star opens the result, the second the optional: an empty optional means the handler
  // has already written its output, and not even a line feed is added.
  if (*outcome) base::write_stdout(**outcome + "\n");
  return {};
}

}  // namespace ops

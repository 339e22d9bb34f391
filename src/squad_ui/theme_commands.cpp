/*
 * Carries out the two theme commands as a chain of file access, theme reload and toast text.
 * Opening the picker first settles the theme file (created, rejected or applied), then records the
 * current theme's name and previews the matching row. Confirming a row rewrites the base line in
 * the file's text, saves it and reloads. Both share the process-wide current theme in Theme, so
 * the order of reads, reloads and set_current calls decides what is shown and reported.
 */
#include "squad_ui/theme_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "squad_ui/theme.h"

namespace squad_tui {
namespace {

std::filesystem::path home_folder() { return std::getenv("HOME"); }

// Missing folders on the way to `folder` are made 0700: ~/.cvn holds the
// user's own settings and, later, sockets and secrets. Existing ones keep
// their mode. Failures are left to the write that follows.
void create_private_folders(const std::filesystem::path& folder) {
  // `at` grows by one part per turn: for /home/u/.cvn it tries /, /home, /home/u and then
  // /home/u/.cvn, so a parent is there before its child is made.
  std::filesystem::path at;
  for (const auto& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

base::Status write_theme_file(const std::filesystem::path& path, std::string_view text) {
  // The folders come first because the write needs the parent folder in place; a failure there
  // shows up as the write's own error.
  create_private_folders(path.parent_path());
  base::AtomicWriteOptions options;
  options.links_within = home_folder();
  return base::write_file_atomically(path, text, options);
}

std::string message_of(const base::Error& error) { return error.one_line(); }

}  // namespace

// Works line by line rather than through a TOML parser, so the user's comments, colours and order
// survive. The whole matching line is replaced, its indentation and any trailing comment included.
std::string with_base_line(std::string_view text, std::string_view name) {
  std::string base_line = fmt::format("base = \"{}\"", name);
  std::vector<std::string> lines;
  bool replaced = false;
  for (std::string_view line : base::split_lines(text)) {
    std::string_view rest = line;
    while (!rest.empty() && base::is_white_space(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    // The four letters alone do not settle it: `baseline = 1` leaves "line = 1", which does not
    // start with "=", and is kept. A commented `# base = "nord"` starts with "#" and is kept too.
    if (rest.starts_with("base")) {
      std::string_view after = rest.substr(4);
      while (!after.empty() && base::is_white_space(static_cast<unsigned char>(after.front()))) after.remove_prefix(1);
      if (after.starts_with("=")) {
        lines.push_back(base_line);
        replaced = true;
        continue;
      }
    }
    lines.emplace_back(line);
  }
  // It goes first because a key placed after a TOML table header would belong to that table. From
  // here on `lines` holds at least one line.
  if (!replaced) lines.insert(lines.begin(), base_line);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  return out + "\n";
}

ThemeCommandResult run_theme_command() {
  ThemeCommandResult result;
  // `path` is declared in the first condition, so it stays in scope, and is known to be set, in
  // the branches after it.
  if (auto path = theme_file_path(); !path) {
    result.toast = "theme: no home dir";
  } else if (std::error_code ec; !std::filesystem::exists(std::filesystem::status(*path, ec))) {
    if (auto written = write_theme_file(*path, squad_ui::theme_file_template()); !written) {
      result.toast = fmt::format("theme: couldn't write {}: {}", path->string(), message_of(written.error()));
    } else {
      Theme::reload_current();
      result.toast = fmt::format("created {} — edit the colors, then run /theme again", path->string());
    }
  } else {
    // The text is parsed here for the error message, since load_theme_file drops it.
    auto text = base::read_file(*path);
    auto parsed = squad_ui::read_theme_file(text ? *text : std::string());
    if (!parsed) {
      result.toast = fmt::format("theme.toml has an error: {} — colors unchanged", parsed.error().message());
    } else {
      Theme::reload_current();
      // A throwaway theme, used only to count the overrides that apply; the live one was already
      // reloaded above.
      Theme scratch = Theme::builtin("dark");
      int overridden = scratch.apply_overrides(load_theme_file().value_or(ThemeFile{}));
      std::string name = Theme::current_name();
      result.toast = overridden > 0
                         ? fmt::format("theme applied · base={} · {} color(s) overridden", name, overridden)
                         : fmt::format("theme applied · base={} · no color overrides in theme.toml", name);
    }
  }
  // Taken before set_current below, which moves the current theme to the previewed row.
  result.theme_at_open = Theme::current_name();
  // A name that matches no row leaves theme_sel at 0, so the first theme is then previewed.
  for (size_t i = 0; i < THEME_NAMES.size(); ++i)
    if (THEME_NAMES[i] == result.theme_at_open) result.theme_sel = i;
  Theme::set_current(THEME_NAMES[result.theme_sel]);
  return result;
}

std::string apply_picked_theme(std::size_t theme_sel) {
  // A row past the end falls back to the first theme rather than reading outside the table.
  std::string_view name = THEME_NAMES[theme_sel < THEME_NAMES.size() ? theme_sel : 0];
  std::optional<std::string> failure;
  if (auto path = theme_file_path(); !path) {
    failure = "no home dir";
  } else {
    auto text = base::read_file(*path);
    if (auto written = write_theme_file(*path, with_base_line(text ? *text : std::string(), name)); !written)
      failure = message_of(written.error());
  }
  std::string report = failure ? fmt::format("theme set to {} (not saved: {})", name, *failure)
                               : fmt::format("theme applied: {}", name);
  Theme::reload_current();
  return report + " — applied live";
}

}  // namespace squad_tui

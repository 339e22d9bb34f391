/*
 * Turns a theme name into a full set of colours and keeps one such set for the whole process. The
 * name comes from the environment, the theme file or the config line; it is mapped through the
 * aliases to a built-in set, and the theme file's overrides go on top. The result sits in a cell
 * behind a readers-writer lock: readers get a copy, setters replace it whole. Files are read
 * before the exclusive lock is taken, so other threads do not wait on the disk.
 */
#include "squad_ui/theme.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "base/atomic_file.h"
#include "base/text.h"

namespace squad_tui {
namespace {

using terminal::Color;
using terminal::Rgb;

// Each cast keeps the low eight bits, so 0x6ea8d8 splits into 0x6e, 0xa8 and 0xd8.
constexpr Color hex(std::uint32_t v) {
  return Color(Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

struct Builtin {
  std::string_view name;
  Theme theme;
};

// Slot order: red, ink, muted, faint, green, blue, amber, accent, code_bg,
// code_fg, then the eight avatars.
constexpr std::array<std::uint32_t, 8> kWarmAvatars = {0x6ea8d8, 0xe0b341, 0x2e9e5b, 0xc678dd,
                                                       0xe9a15f, 0x56b6c2, 0xe06c75, 0x98c379};

// The first ten values fill the slots by position, so their order must match the member order in
// Theme.
constexpr Theme make(std::array<std::uint32_t, 10> s, std::array<std::uint32_t, 8> a) {
  Theme t{hex(s[0]), hex(s[1]), hex(s[2]), hex(s[3]), hex(s[4]), hex(s[5]), hex(s[6]), hex(s[7]), hex(s[8]), hex(s[9]), {}};
  for (size_t i = 0; i < 8; ++i) t.avatars[i] = hex(a[i]);
  return t;
}

// Built once, on the first call. "dark" must stay the first entry, because Theme::builtin falls
// back to index 0. "mono" has no entry here, which is why this holds one theme fewer than
// THEME_NAMES.
const std::array<Builtin, 11>& coloured_themes() {
  static const std::array<Builtin, 11> themes = {{
      {"dark", make({0xcc1111, 0xe6e2da, 0x969696, 0x69737d, 0x2e9e5b, 0x6ea8d8, 0xe0b341, 0xe9a15f, 0x1e2026, 0xcdd6e0},
                    kWarmAvatars)},
      {"light", make({0xb41e1e, 0x282a30, 0x60646c, 0x8c929a, 0x1e7a46, 0x286eb4, 0xa87814, 0xb46428, 0xeceef2, 0x282a30},
                     kWarmAvatars)},
      {"dracula", make({0xff5555, 0xf8f8f2, 0x6272a4, 0x44475a, 0x50fa7b, 0x8be9fd, 0xf1fa8c, 0xbd93f9, 0x282a36, 0xf8f8f2},
                       {0x8be9fd, 0xf1fa8c, 0x50fa7b, 0xbd93f9, 0xffb86c, 0xff79c6, 0xff5555, 0x8be9fd})},
      {"nord", make({0xbf616a, 0xd8dee9, 0x7b88a1, 0x4c566a, 0xa3be8c, 0x88c0d0, 0xebcb8b, 0x81a1c1, 0x2e3440, 0xe5e9f0},
                    {0x88c0d0, 0xebcb8b, 0xa3be8c, 0xb48ead, 0xd08770, 0x5e81ac, 0xbf616a, 0x8fbcbb})},
      {"gruvbox", make({0xfb4934, 0xebdbb2, 0xa89984, 0x665c54, 0xb8bb26, 0x83a598, 0xfabd2f, 0xfe8019, 0x282828, 0xebdbb2},
                       {0x83a598, 0xfabd2f, 0xb8bb26, 0xd3869b, 0xfe8019, 0x8ec07c, 0xfb4934, 0x689d6a})},
      {"solarized-dark",
       make({0xdc322f, 0x93a1a1, 0x657b83, 0x586e75, 0x859900, 0x268bd2, 0xb58900, 0xcb4b16, 0x002b36, 0x839496},
            {0x268bd2, 0xb58900, 0x859900, 0x6c71c4, 0xcb4b16, 0x2aa198, 0xdc322f, 0xd33682})},
      {"tokyo-night",
       make({0xf7768e, 0xc0caf5, 0x565f89, 0x414868, 0x9ece6a, 0x7aa2f7, 0xe0af68, 0xbb9af7, 0x1a1b26, 0xa9b1d6},
            {0x7aa2f7, 0xe0af68, 0x9ece6a, 0xbb9af7, 0xff9e64, 0x7dcfff, 0xf7768e, 0x73daca})},
      {"catppuccin",
       make({0xf38ba8, 0xcdd6f4, 0xa6adc8, 0x585b70, 0xa6e3a1, 0x89b4fa, 0xf9e2af, 0xcba6f7, 0x1e1e2e, 0xcdd6f4},
            {0x89b4fa, 0xf9e2af, 0xa6e3a1, 0xcba6f7, 0xfab387, 0x94e2d5, 0xf38ba8, 0x89dceb})},
      {"one-dark", make({0xe06c75, 0xabb2bf, 0x828997, 0x5c6370, 0x98c379, 0x61afef, 0xe5c07b, 0xc678dd, 0x282c34, 0xabb2bf},
                        {0x61afef, 0xe5c07b, 0x98c379, 0xc678dd, 0xd19a66, 0x56b6c2, 0xe06c75, 0x98c379})},
      {"monokai", make({0xf92672, 0xf8f8f2, 0x75715e, 0x49483e, 0xa6e22e, 0x66d9ef, 0xe6db74, 0xfd971f, 0x272822, 0xf8f8f2},
                       {0x66d9ef, 0xe6db74, 0xa6e22e, 0xae81ff, 0xfd971f, 0xa1efe4, 0xf92672, 0xa6e22e})},
      {"rose-pine", make({0xeb6f92, 0xe0def4, 0x908caa, 0x6e6a86, 0x9ccfd8, 0x31748f, 0xf6c177, 0xc4a7e7, 0x191724, 0xe0def4},
                         {0x31748f, 0xf6c177, 0x9ccfd8, 0xc4a7e7, 0xebbcba, 0xeb6f92, 0x908caa, 0xe0def4})},
  }};
  return themes;
}

std::string lowered_trimmed(std::string_view name) { return base::ascii_lower(base::trim_white_space(name)); }

// The process-wide current theme; empty until first read.
struct CurrentCell {
  std::shared_mutex lock;
  // Empty means that no theme was made yet, which differs from a stored colourless theme.
  std::optional<Theme> theme;
};
CurrentCell& cell() {
  static CurrentCell* c = new CurrentCell();  // never destroyed: drawing may outlive static teardown
  return *c;
}

// Gives the value of the first line that reads as `theme = …`, lower-cased and without its outer
// double quotes. A missing HOME or an unreadable file gives nothing, while an empty value comes
// back as an empty string, which later looks up as "dark".
std::optional<std::string> config_theme_line() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  auto text = base::read_file(std::filesystem::path(home) / ".cvn" / "config");
  if (!text) return std::nullopt;
  for (std::string_view line : base::split_lines(*text)) {
    std::string_view trimmed = base::trim_white_space(line);
    if (!trimmed.starts_with("theme")) continue;
    std::string_view rest = trimmed.substr(5);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    rest = base::trim_white_space(rest);
    // Also passes over longer keys that begin the same way: `themes = x` leaves "s = x" here,
    // which has no "=" in front.
    if (!rest.starts_with("=")) continue;
    std::string_view value = base::trim_white_space(rest.substr(1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return base::ascii_lower(value);
  }
  return std::nullopt;
}

}  // namespace

// The view returned points at string literals, never at `name` or the local key, so it stays valid
// after the caller's text is gone.
std::string_view canonical_theme_name(std::string_view name) {
  std::string key = lowered_trimmed(name);
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"none", "mono"},          {"mocha", "catppuccin"},         {"onedark", "one-dark"},
      {"rosepine", "rose-pine"}, {"solarized", "solarized-dark"}, {"tokyonight", "tokyo-night"}};
  for (const auto& [alias, target] : kAliases)
    if (key == alias) return target;
  for (std::string_view known : THEME_NAMES)
    if (key == known) return known;
  return "dark";
}

Theme Theme::builtin(std::string_view name) {
  std::string_view canonical = canonical_theme_name(name);
  if (canonical == "mono") return Theme{};  // every slot Color::reset()
  for (const Builtin& b : coloured_themes())
    if (b.name == canonical) return b.theme;
  return coloured_themes()[0].theme;
}

// Overrides apply to the colourless theme too, so a theme file can give single slots a colour
// there.
Theme Theme::by_name(std::string_view name) {
  Theme theme = builtin(name);
  if (auto file = load_theme_file()) theme.apply_overrides(*file);
  return theme;
}

std::string Theme::current_name() {
  // A variable that is set but empty still decides: the empty name is returned and later looks up
  // as "dark", without a look at the files. Text that is not valid UTF-8 is passed over.
  if (const char* env = std::getenv("CVN_THEME"); env && base::is_valid_utf8(env)) return lowered_trimmed(env);
  if (auto file = load_theme_file(); file && file->base) return lowered_trimmed(*file->base);
  if (auto line = config_theme_line()) return *line;
  return "dark";
}

std::optional<Rgb> parse_color(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  if (t.size() != 6) return std::nullopt;
  std::uint8_t bytes[3];
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (size_t j = 0; j < 2; ++j) {
      char c = t[i * 2 + j];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      // Two hex digits make one byte: "1e" gives 1 * 16 + 14 = 30, and "ff" gives 255, the most
      // that fits.
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

int Theme::apply_overrides(const ThemeFile& file) {
  int applied = 0;
  // A missing or unparsable text leaves the slot's colour as it was and is not counted.
  auto take = [&](const std::optional<std::string>& text, Color& slot) {
    if (!text) return;
    if (auto rgb = parse_color(*text)) {
      slot = *rgb;
      ++applied;
    }
  };
  take(file.ink, ink);
  take(file.accent, accent);
  take(file.red, red);
  take(file.muted, muted);
  take(file.faint, faint);
  take(file.green, green);
  take(file.blue, blue);
  take(file.amber, amber);
  take(file.code_bg, code_bg);
  take(file.code_fg, code_fg);
  if (file.avatars) {
    std::vector<Color> parsed;
    for (const std::string& text : *file.avatars)
      if (auto rgb = parse_color(text)) parsed.emplace_back(*rgb);
    // An avatar list without one usable colour keeps the built-in avatars; the check also keeps
    // the modulo below from dividing by zero. Three parsed colours fill the eight slots as 0, 1,
    // 2, 0, 1, 2, 0, 1.
    if (!parsed.empty()) {
      for (size_t i = 0; i < avatars.size(); ++i) avatars[i] = parsed[i % parsed.size()];
      ++applied;
    }
  }
  return applied;
}

Theme Theme::current() {
  CurrentCell& c = cell();
  {
    // The inner block releases the shared lock before the slow path; a thread still holding it
    // could not take the exclusive lock below.
    std::shared_lock read(c.lock);
    if (c.theme) return *c.theme;
  }
  // Built outside the lock (it reads files); the first store wins.
  Theme made = by_name(current_name());
  std::unique_lock write(c.lock);
  // Another thread may have stored a theme between the two locks. Keeping that one gives both
  // callers the same colours and does not undo a set_current that came in meanwhile.
  if (!c.theme) c.theme = made;
  return *c.theme;
}

// Unlike the first use in current(), this replaces whatever is stored. The name is not written
// anywhere, so reload_current() goes back to the configured one.
void Theme::set_current(std::string_view name) {
  Theme made = by_name(name);
  std::unique_lock write(cell().lock);
  cell().theme = made;
}

void Theme::reload_current() { set_current(current_name()); }

bool colors_enabled() {
  if (std::getenv("NO_COLOR") != nullptr) return false;
  std::string name = Theme::current_name();
  // current_name() does not follow aliases, so "none" has to be tested beside "mono".
  return name != "mono" && name != "none";
}

}  // namespace squad_tui

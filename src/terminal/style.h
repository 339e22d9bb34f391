// Colours and text attributes of one terminal cell, and the SGR escape
// sequence that selects them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace terminal {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The terminal's own default colour, one of the 256 indexed colours, or a
// 24-bit colour.
class Color {
 public:
  enum class Kind : std::uint8_t { Reset, Indexed, Rgb };
  constexpr Color() = default;
  constexpr Color(Rgb rgb) : kind_(Kind::Rgb), rgb_(rgb) {}  // NOLINT: an Rgb is a colour
  static constexpr Color reset() { return Color(); }
  static constexpr Color indexed(std::uint8_t index) {
    Color c;
    c.kind_ = Kind::Indexed;
    c.index_ = index;
    return c;
  }
  constexpr Kind kind() const { return kind_; }
  constexpr std::uint8_t index() const { return index_; }
  constexpr Rgb rgb() const { return rgb_; }
  bool operator==(const Color&) const = default;

 private:
  Kind kind_ = Kind::Reset;
  std::uint8_t index_ = 0;
  Rgb rgb_{};
};

// The sixteen named colours of every terminal.
namespace colors {
inline constexpr Color black = Color::indexed(0), red = Color::indexed(1), green = Color::indexed(2),
                       yellow = Color::indexed(3), blue = Color::indexed(4), magenta = Color::indexed(5),
                       cyan = Color::indexed(6), gray = Color::indexed(7), dark_gray = Color::indexed(8),
                       light_red = Color::indexed(9), light_green = Color::indexed(10),
                       light_yellow = Color::indexed(11), light_blue = Color::indexed(12),
                       light_magenta = Color::indexed(13), light_cyan = Color::indexed(14),
                       white = Color::indexed(15);
}  // namespace colors

// An unset colour leaves whatever is under it (see `patched`); a set one,
// Reset included, replaces it.
struct Style {
  std::optional<Color> foreground;
  std::optional<Color> background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool reversed = false;
  bool operator==(const Style&) const = default;

  // This style with `over` laid on top: its set colours replace ours, its
  // attributes add to ours.
  Style patched(const Style& over) const;
};

// "\x1b[0;…m": resets first, so the sequence alone fixes every attribute.
std::string sgr(const Style& style);

}  // namespace terminal

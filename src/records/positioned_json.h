// A JSON text built from a document of another format (YAML, TOML) so that
// the record readers can read it, with the source position of every line.
//
// The builder puts each token on a line of its own and notes which node of
// the source document that line stands for. When a record reader fails, the
// " at line L column C" of its error names a line of the built text; the
// error is then rewritten to name the node's own line and column, so the
// user is pointed into the file they wrote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace records {

// Line and column in the source document, both counted from 1.
struct SourceMark {
  std::size_t line = 1;
  std::size_t column = 1;
};

class PositionedJson {
 public:
  void open_object(SourceMark mark) { begin_line("{", mark, true); }
  void close_object(SourceMark mark) { end_line("}", mark); }
  void open_array(SourceMark mark) { begin_line("[", mark, true); }
  void close_array(SourceMark mark) { end_line("]", mark); }
  // A member's key inside an object; its value follows.
  void key(std::string_view name, SourceMark mark);
  void string_value(std::string_view text, SourceMark mark);
  // A number, true, false or null, already in JSON spelling.
  void literal_value(std::string_view token, SourceMark mark) { begin_line(token, mark, false); }

  const std::string& text() const { return text_; }

  // The reader's error with its built-text position replaced by the source
  // position; errors without a position pass unchanged.
  base::Error relocate(const base::Error& error) const;

 private:
  void begin_line(std::string_view token, SourceMark mark, bool opens);
  void end_line(std::string_view token, SourceMark mark);
  void new_line(SourceMark mark);

  std::string text_;
  std::vector<SourceMark> marks_;  // marks_[i] is built line i + 1
  // Per open container: whether an entry was written (comma placement).
  std::vector<bool> has_entry_;
  bool after_key_ = false;
};

// Reads one record of type T from a built document. Documents of these
// formats have no array form of records: a sequence where a record stands
// is a type error.
template <typename T>
base::Result<T> read_positioned(const PositionedJson& document) {
  JsonReader reader(document.text());
  reader.set_array_form_allowed(false);
  T value{};
  if (auto ok = Codec<T>::read(reader, value); !ok) return std::unexpected(document.relocate(ok.error()));
  if (auto ok = reader.expect_end(); !ok) return std::unexpected(document.relocate(ok.error()));
  return value;
}

}  // namespace records

// Python: receivers written as what pathlib's paths give back of a path
// (`(root / name)`, `root.joinpath(x)`, `root.parent`, `root.resolve()`),
// read from the call's text. pathlib is the standard library's, so none
// of these can reach a method of the project's, whatever its name: the
// linker asks what `root` is, and where it is a pathlib path, so is the
// receiver.
#pragma once

#include <optional>
#include <string_view>

namespace parser {

// The expression the receiver's path is made from, after at least one
// step that keeps a path a path: "root" of `(root / "a" / b)`,
// `root.joinpath("a").parent`, `Path(x)` of `Path(x).resolve()`. None for
// a receiver of any other shape (a plain name included: its own binding
// says what it is).
std::optional<std::string_view> python_path_made_from(std::string_view receiver);

// Whether `name` is one of pathlib's path classes (`Path`, `PurePath` and
// their POSIX and Windows twins).
bool python_pathlib_class(std::string_view name);

}  // namespace parser

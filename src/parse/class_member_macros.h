// Member macros without a semicolon in a C++ class body.
//
// Libraries delete a class's copy and move members through a macro that
// takes the class's name and brings its own semicolons, so it is written
// without one: ZeroMQ ends nearly every class with
// `ZMQ_NON_COPYABLE_NOR_MOVABLE (session_base_t)` right before `};`. The
// grammar cannot know the macro: it reads the call as a declaration that
// runs on into the `}` and loses the class's bases, so the bare calls of
// the base's methods in its methods go nowhere. Such a macro declares and
// calls nothing; parsing a copy with it blanked gives the tree the code
// means, and blanks keep every byte offset, row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each such macro turned into spaces: a word of capitals
// (two at least, digits and underscores allowed) whose one argument is the
// name of the class whose body holds it directly (one brace deep), alone
// on its line, with no semicolon after it. None when the source holds no
// such macro.
std::optional<std::string> blank_class_member_macros(std::string_view source);

}  // namespace parser

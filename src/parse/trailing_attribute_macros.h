// Attribute macros after a C declarator: after a function's parameter list
// (`void f(int a) __weak __alias(g);`, `int log(const char *fmt, ...)
// __printf(1, 2);`, `void lock(struct rq *rq) __acquires(rq->lock) {`) or
// an array's size (`extern const u8 sbox[256] __alias(table);`).
//
// The grammar knows `__attribute__((...))` there, never the macros headers
// define for it: it reads the declaration as an error, and the error
// recovery that follows can take the definition after it along (a
// function whose body holds a `#define` ending at the left margin is read
// again in pieces when an error stands before it, and loses its head).
// Blanks keep every byte offset, row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each run of double-underscore attribute macros (a name,
// with or without arguments, `__attribute__` and `__asm__` between them
// kept) that follows a declarator's ")" or "]" and ends the declarator
// (";", "{", "," or "=" after it) turned into spaces. The ")" must close
// a parameter list: a name other than a keyword before its "(" (never a
// condition's: `if (x) __set_bit(n, m);` is a call), and within it
// nothing or parameters with types (`(void)`, `(struct x *p)`, `(u32
// crc, size_t len)`), so a macro's call heading a statement keeps what
// follows.
// Nothing inside a directive is touched. None when nothing is blanked.
std::optional<std::string> blank_trailing_attribute_macros(std::string_view source);

}  // namespace parser

// What a Rust file's `use` declarations say of a module's first name: a
// path through a module another crate's `use` binds (`de::Error` of `use
// serde::de;`) names that crate's item, which no type or function of the
// project is. Pure functions on the import texts the walker keeps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parser {

// Whether a `use` of the standard library or of another crate (`use
// std::thread;`, `use std::{mem, ptr};`, `use serde::de::{self, Visitor}`)
// binds `word`, as the last name of one of its paths; a `use` from the
// crate itself (`crate::`, `self::`, `super::`) does not count.
bool rust_outside_module_named(const std::vector<std::string>& imports, std::string_view word);
// Whether a `use` from the crate itself (`use super::tokens;`, `use
// super::pair::{self, Pair}`, `use crate::a::{b, c}`) binds `word`, as the
// last name of one of its paths: a path call through it (`tokens::new()`)
// is that item's, not the file's own function of the name.
bool rust_crate_module_named(const std::vector<std::string>& imports, std::string_view word);
// Whether a `use self::word::..` says `word` is a module of the file's own
// (its `mod word;`), whatever a nested module's `use std::word` binds.
bool rust_child_module_named(const std::vector<std::string>& imports, std::string_view word);
// The modules a `use` written from the crate's root names `name` through,
// joined by "/" (`use de::value::{Visitor, SeqAccess}` gives "de/value"
// for SeqAccess): the form a crate of the 2015 edition writes every `use`
// of its own items in. Another crate's path reads the same (`use
// serde::de::Visitor`), so the caller keeps to what a file of the crate at
// that path declares. "" when no such `use` names it (one of `crate::`,
// `self::`, `super::`, the standard library's, a rename, a glob).
std::string rust_root_use_path(const std::vector<std::string>& imports, std::string_view name);
// The module a `use` written from the crate's root binds as `name` itself,
// its path joined by "/": "de" of `use de;` and of `use de::{self, ..}`,
// "a/de" of `use a::de;`. Read alike, another crate's module (`use
// serde::de;`) names no file of the crate. "" when no such `use` binds it.
std::string rust_root_use_module(const std::vector<std::string>& imports, std::string_view name);
// The module of the file's one glob `use` written from the crate's root
// (`use num::*;` gives "num"), as the 2015 edition takes the crate's own
// modules whole, where no `use` names `name` itself: the only module that
// can bring it. "" when a `use` names it, or there is no such glob, or
// more than one glob of any kind.
std::string rust_root_glob_module(const std::vector<std::string>& imports, std::string_view name);

}  // namespace parser

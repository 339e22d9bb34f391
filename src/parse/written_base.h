// A class's base as its inheritance marker records it, and whether a base
// written with a namespace or module (`lib::Subject` in C++, `Rx::Subject`
// in Ruby) may be a given project class of its simple name. The link is
// made by the simple name; the qualifier tells a library's class from a
// project class that merely shares the name, for the inheritance run and
// the call resolver alike. Pure functions over texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace parser {

// "Progress::extends::lib::Subject": heir "Progress", written
// "lib::Subject", qualifier "lib", name "Subject". A bare base has no
// qualifier; a base written from the global scope (`::Base`) has the
// qualifier "::".
struct MarkedBase {
  std::string_view heir, written, qualifier, name;
};
std::optional<MarkedBase> marked_base(std::string_view marker);

// What the project says of a class of the base's simple name: its C++
// scope (ParsedEntity::cpp_scope, "" where none is known) or the PHP
// namespace its file declares ("" for none), its node's
// name (a Ruby class declared by its path keeps it, `Rx::Subject`), and
// whether its file declares a class or module named as the qualifier's
// last name (Ruby's `module Rx`).
struct BaseCandidate {
  std::string_view scope;
  std::string_view name;
  bool file_declares_qualifier = false;
};

// Whether a base written with `qualifier` may be that class. True for a
// bare base, and wherever nothing tells (a C++ class of no known scope:
// a macro may open its namespace); C++ follows qualifier_names_scope, and
// PHP's full name must be the class's namespace and name.
bool qualified_base_may_be(Language language, std::string_view qualifier, const BaseCandidate& candidate);

// C++: which of the project's classes of a bare base's name the heir
// means, from the lookup its marker keeps (stored_base_lookup) and each
// candidate's scope ("" where none is known), in the candidates' order.
// Those C++ finds nearest (lookup_depth), several where their scopes tie
// (one namespace defined in two copies of a library); none of
// the project's where every candidate's scope is known, none is reached,
// and the heir's file names a namespace the name may come from by a using
// line (`using namespace lib;` over a library's `Subject`, the project's
// in `app`): the base is that namespace's. (Not where a candidate lies in
// a namespace inside one the lookup opens, which an inline namespace may
// make visible.) Otherwise nothing is decided
// and the match by name stands (a header the file includes may open the
// project's namespace, a macro may have opened the heir's).
struct BareBaseChoice {
  bool decided = false;
  std::vector<std::size_t> meant;  // decided: the classes it may be, none for a library's
};
BareBaseChoice bare_base_choice(std::string_view lookup, const std::vector<std::string_view>& scopes);

// PHP: the full name (no leading "\\") of a base its marker writes from the
// global namespace (qualifier "::Lib::Rx", name "Subject": "Lib\\Rx\\Subject";
// qualifier "::": the name alone), "" for any other qualifier, which the
// file's `use` lines and namespace resolve instead.
std::string php_full_base_name(std::string_view qualifier, std::string_view name);

// The last name of a qualifier (`Rx` of `App::Rx`), which Ruby looks for
// among the candidate file's classes and modules.
std::string_view qualifier_last_name(std::string_view qualifier);

// A base the heir's file takes from a library outside the project (a
// Python `from enum import Enum`, directly or through the project's star
// imports) is linked to no node: its link ends at an id made of the name
// the library gives the class ("library_enum.Enum"), so that no project
// class of its simple name (cryptography's `Enum`) stands for it.
std::string library_base_id(std::string_view library_name);
// The library's name of the class such an id stands for; none for any
// other id.
std::optional<std::string_view> library_base_name(std::string_view id);

// The languages whose markers keep a written qualifier. (PHP's keep a
// base written by its full name, which php_full_base_name reads.)
bool keeps_base_qualifier(Language language);

}  // namespace parser

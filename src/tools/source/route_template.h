// Route paths as written against concrete request paths: Express ":id",
// Flask "<int:id>", FastAPI "{id}", "*", and Django patterns. Pure
// functions; the patterns come from the project's files and are read with
// RE2, in linear time.
#pragma once

#include <string_view>

namespace handlers_schema {

// The path without the "/" it may end with.
std::string_view without_trailing_slashes(std::string_view path);
// The path without the "/" it may start with: Django patterns are
// written without it.
std::string_view drop_slash(std::string_view path);

// True when a concrete request path fits a route's template: Express
// ":id", Flask "<int:id>", FastAPI "{id}", "*", or a Django pattern, which
// is read as a regular expression.
bool route_template_matches(std::string_view route, std::string_view request);

}  // namespace handlers_schema

// Which lines of a Python source text lie inside a request-handler class:
// a class whose base is one of the standard library's or a framework's
// request handlers (BaseHTTPRequestHandler, CGIHTTPRequestHandler,
// socketserver's StreamRequestHandler, Tornado's RequestHandler: any base
// whose last dotted part ends in "RequestHandler"), or a class of the same
// text derived from such a class.
//
// Inside such a class the handler's own attributes hold the request as the
// client sent it (self.path, self.headers, self.rfile, self.cgi_info...):
// outside input that no variable name and no call reveals. The taint seeds
// read them only there, since the same attribute names mean nothing in
// other classes.
//
// A scan of the text by indentation, not a parse: a class ends at the next
// line holding code at its own indentation or less; lines inside triple-
// quoted strings never end one. Other languages write classes differently
// and get no lines.
#pragma once

#include <string_view>
#include <vector>

namespace taint {

// One flag per line (index 0 = line 1): true inside a request-handler class.
std::vector<bool> request_handler_lines(const std::vector<std::string_view>& lines);

}  // namespace taint

/*
 * Replaces credentials in text and JSON with kFilteredValue. scrub_breadcrumb sends the message to
 * scrub_text and the data to scrub_value, which walks nested objects and arrays and hands their
 * strings to scrub_text. scrub_text rewrites URLs first and header lines second. is_sensitive_name
 * decides for query parameters, header names and JSON keys alike, so a new part in its table
 * affects the three together.
 */
#include "cli/breadcrumb_scrubbing.h"

#include <array>
#include <cctype>

namespace crash_report {
namespace {

// Lower-cases and turns "-" into "_", so "X-Api-Key" becomes "x_api_key", which contains the part
// "api_key". The cast is needed because std::tolower is undefined for negative values other than
// EOF.
std::string normalised(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) out += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }

// Ends of a URL inside free text.
bool ends_url(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Filters the values of sensitive parameters in "a=1&token=x".
std::string scrub_query(std::string_view query) {
  std::string out;
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    // A pair without "=" has no value to filter and is copied as it stands.
    if (eq != std::string_view::npos && is_sensitive_name(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1)).append(kFilteredValue);
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    query.remove_prefix(amp + 1);
  }
  return out;
}

// One URL: everything from its scheme to the first character that ends it.
std::string scrub_url(std::string_view url) {
  // Relies on the caller passing text that contains "://"; the +3 on a failed find would give a
  // meaningless offset.
  size_t authority_start = url.find("://") + 3;
  size_t authority_end = url.find_first_of("/?#", authority_start);
  std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  std::string out(url.substr(0, authority_start));
  // The last "@" ends the user info, so "u:p@ss@host" yields "host" even with an "@" in the
  // password.
  size_t at = authority.rfind('@');
  out.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (authority_end == std::string_view::npos) return out;

  std::string_view rest = url.substr(authority_end);
  size_t q = rest.find('?');
  if (q == std::string_view::npos) return out.append(rest);
  size_t hash = rest.find('#', q);
  out.append(rest.substr(0, q + 1));
  // Offsets count from the start of rest: in "/a?token=x#top" q is 2 and hash is 10, so the length
  // 7 covers "token=x".
  out += scrub_query(rest.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1));
  if (hash != std::string_view::npos) out.append(rest.substr(hash));
  return out;
}

std::string scrub_urls(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t marker = text.find("://"); marker != std::string_view::npos; marker = text.find("://", done)) {
    size_t start = marker;
    // Walks back over the scheme's characters, but not past done, so text already written isn't
    // copied twice.
    while (start > done && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
                            text[start - 1] == '-' || text[start - 1] == '.'))
      --start;
    size_t end = marker + 3;
    while (end < text.size() && !ends_url(text[end])) ++end;
    out.append(text.substr(done, start - done));
    out += scrub_url(text.substr(start, end - start));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

// "Authorization: Bearer x" (one header per line) keeps only its name.
std::string scrub_header_lines(std::string_view text) {
  std::string out;
  while (true) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    size_t name_start = 0;
    while (name_start < line.size() && (line[name_start] == ' ' || line[name_start] == '\t')) ++name_start;
    size_t name_end = name_start;
    while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
    size_t colon = name_end;
    while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
    // Blanks may stand around the name: " Cookie : a=b" becomes " Cookie : [Filtered]".
    bool header = name_end > name_start && colon < line.size() && line[colon] == ':' &&
                  is_sensitive_name(line.substr(name_start, name_end - name_start));
    if (header) {
      out.append(line.substr(0, colon + 1)).append(" ").append(kFilteredValue);
      // The replaced tail included the "\r" of a CRLF line ending, so it is put back.
      if (!line.empty() && line.back() == '\r') out += '\r';
    } else {
      out.append(line);
    }
    if (newline == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(newline + 1);
  }
  return out;
}

void scrub_value(nlohmann::json& value) {
  if (value.is_string()) {
    value = scrub_text(value.get_ref<const std::string&>());
  } else if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      // A sensitive key loses its whole value, nested objects included; null stays null.
      if (is_sensitive_name(key) && !item.is_null()) item = kFilteredValue;
      else scrub_value(item);
    }
  } else if (value.is_array()) {
    // Header lists are often [name, value] pairs.
    if (value.size() == 2 && value[0].is_string() && is_sensitive_name(value[0].get_ref<const std::string&>())) {
      // ["Cookie", "a=b"] becomes ["Cookie", "[Filtered]"], keeping the name readable.
      value[1] = kFilteredValue;
      return;
    }
    for (auto& item : value) scrub_value(item);
  }
}

}  // namespace

bool is_sensitive_name(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kParts = {
      "auth",   "token",      "cookie",     "secret", "password", "passwd",  "pwd",
      "api_key", "apikey",   "credential", "session", "private_key", "csrf", "signature"};
  // Parts match anywhere in the normalised name, so they must be written in lower case with "_";
  // "Set-Cookie" hits "cookie".
  std::string lower = normalised(name);
  for (std::string_view part : kParts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

std::string scrub_text(std::string_view text) { return scrub_header_lines(scrub_urls(text)); }

// Works on its own copy, taken by value. The data may be of any JSON type, since scrub_value sorts
// out strings, objects and arrays itself.
nlohmann::json scrub_breadcrumb(nlohmann::json breadcrumb) {
  if (!breadcrumb.is_object()) return breadcrumb;
  if (auto message = breadcrumb.find("message"); message != breadcrumb.end() && message->is_string())
    *message = scrub_text(message->get_ref<const std::string&>());
  if (auto data = breadcrumb.find("data"); data != breadcrumb.end()) scrub_value(*data);
  return breadcrumb;
}

}  // namespace crash_report

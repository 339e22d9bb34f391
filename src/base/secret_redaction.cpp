#include "base/secret_redaction.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace base {
namespace {

// Lower-cased, so "Password =", "TOKEN" and "Api_Key" all match: a secret
// does not become safe by its spelling.
constexpr std::array<std::string_view, 6> kSecretWords = {"api_key", "secret", "password",
                                                          "token", "private_key", "credential"};

bool names_a_secret(std::string_view line) {
  const std::string lower = ascii_lower(line);
  for (std::string_view word : kSecretWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Where the password of the address whose "://" is at `scheme_end` lies
// in `text`, as (start, length); length 0 when it has none. The authority
// runs to the first "/", "?", "#", white space or quote; its user
// information to the last "@" in it, the password from the first ":".
std::pair<size_t, size_t> password_span(std::string_view text, size_t scheme_end) {
  const size_t start = scheme_end + 3;
  size_t end = text.find_first_of("/?#\"' \t\r\n]", start);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view authority = text.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {start, 0};
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return {start, 0};
  return {start + colon + 1, at - colon - 1};
}

}  // namespace

bool url_has_password(std::string_view url) {
  const size_t scheme_end = url.find("://");
  return scheme_end != std::string_view::npos && password_span(url, scheme_end).second > 0;
}

std::string hide_url_passwords(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t found = text.find("://"); found != std::string_view::npos; found = text.find("://", found + 3)) {
    const auto [start, length] = password_span(text, found);
    if (length == 0 || start < copied) continue;
    out.append(text.substr(copied, start - copied));
    out += "***";
    copied = start + length;
  }
  out.append(text.substr(copied));
  return out;
}

std::string redact_secret_lines(std::string_view text) {
  std::string out;
  bool first = true;
  bool in_pem = false;
  auto emit = [&](std::string_view line) {
    if (!first) out += '\n';
    out += line;
    first = false;
  };
  for (std::string_view line : split_lines(text)) {
    if (in_pem) {
      if (line.find("-----END ") != std::string_view::npos) in_pem = false;
      continue;
    }
    if (line.find("-----BEGIN ") != std::string_view::npos) {
      emit(kRedactedLine);
      in_pem = line.find("-----END ") == std::string_view::npos;
      continue;
    }
    emit(names_a_secret(line) ? kRedactedLine : line);
  }
  return out;
}

}  // namespace base

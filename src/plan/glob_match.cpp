// The component glob; see glob_match.h.
#include "plan/glob_match.h"

#include <cstddef>

namespace plan {

bool glob_match_segment(std::string_view p, std::string_view t) {
  // A later "*" can absorb everything an earlier one could, so only the last
  // star seen needs a backtrack point: linear in |p| * |t| at worst.
  std::size_t i = 0, j = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (j < t.size()) {
    if (i < p.size() && p[i] == '*') {
      star = i++;
      resume = j;
    } else if (i < p.size() && (p[i] == '?' || p[i] == t[j])) {
      ++i;
      ++j;
    } else if (star != std::string_view::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

namespace {

class ComponentMatcher {
 public:
  ComponentMatcher(const std::vector<std::string_view>& p, const std::vector<std::string_view>& t)
      : p_(p), t_(t), tried_((p.size() + 1) * (t.size() + 1), false) {}

  bool match(std::size_t k, std::size_t m) {
    while (k < p_.size()) {
      if (p_[k] == "**") {
        // Each (pattern, path) position fails the same way every time it is
        // reached, so one visit is enough.
        for (std::size_t skip = m; skip <= t_.size(); ++skip) {
          std::vector<bool>::reference seen = tried_[(k + 1) * (t_.size() + 1) + skip];
          if (seen) continue;
          seen = true;
          if (match(k + 1, skip)) return true;
        }
        return false;
      }
      if (m >= t_.size() || !glob_match_segment(p_[k], t_[m])) return false;
      ++k;
      ++m;
    }
    return m == t_.size();
  }

 private:
  const std::vector<std::string_view>& p_;
  const std::vector<std::string_view>& t_;
  std::vector<bool> tried_;
};

}  // namespace

bool glob_match_components(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path) {
  return ComponentMatcher(pattern, path).match(0, 0);
}

std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t slash = text.find('/');
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return parts;
}

bool glob_match_path(std::string_view pattern, std::string_view path) {
  return glob_match_components(split_components(pattern), split_components(path));
}

}  // namespace plan

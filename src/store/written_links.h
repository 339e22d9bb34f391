// The links one relinking group has written so far, each with the lines of
// its calls, keyed by the numbers of its two ends.
//
// A run over every caller of the Linux tree writes 2.6M links between about
// a million ids, and holds them to the end of its matching, where the
// linking's memory peaks: a map keyed by two views, each link with a vector
// of its later lines, took about 110 bytes a link (0.3 GB); numbered ends
// and the later lines kept apart for the few links that have them take
// about half that.
//
// Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace datalog_store {

class WrittenLinks {
 public:
  struct Lines {
    std::uint64_t first = 0;
    // 1 + the place of the link's later lines in `later_`; 0: none.
    std::uint32_t later = 0;
    bool file_linked = false;
    // Which relations were written between the two ends.
    bool calls = false;
    bool other = false;
  };
  struct Placed {
    Lines* lines = nullptr;
    bool fresh = false;
    std::string_view source;
    std::string_view target;
  };

  // `held_view` gives a view of an id that outlives these links (a
  // caller's id in the group's calls), or an empty view for an id these
  // links must keep a copy of themselves.
  explicit WrittenLinks(std::function<std::string_view(std::string_view)> held_view)
      : held_view_(std::move(held_view)) {}

  // The link of these ends, made empty if none was written yet.
  Placed emplace(std::string_view source, std::string_view target);
  const Lines* find(std::string_view source, std::string_view target) const;
  std::size_t size() const { return links_.size(); }

  const std::vector<std::uint64_t>& later_lines(const Lines& lines) const;
  void set_later_lines(Lines& lines, const std::vector<std::uint64_t>& later);

  // Every link, in no particular order.
  void for_each(const std::function<void(std::string_view source, std::string_view target, const Lines&)>& visit) const;

 private:
  std::uint32_t number_of(std::string_view id);
  std::optional<std::uint32_t> found_number(std::string_view id) const;
  static std::uint64_t key(std::uint32_t source, std::uint32_t target) {
    return static_cast<std::uint64_t>(source) << 32 | target;
  }

  std::function<std::string_view(std::string_view)> held_view_;
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
  std::vector<std::string_view> ids_;
  // The ids no caller's call holds (node-based: views stay valid).
  std::deque<std::string> own_ids_;
  std::unordered_map<std::uint64_t, Lines> links_;
  std::vector<std::vector<std::uint64_t>> later_;
};

}  // namespace datalog_store

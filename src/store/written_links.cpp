/*
 * Gives each distinct id a dense number and stores each link under one 64-bit key made of its two
 * numbers, so a link holds no strings of its own. Writing a link numbers ids not seen before,
 * while looking one up adds nothing. Further lines sit in a side vector that a link reaches
 * through a 1-based index.
 */
#include "store/written_links.h"

namespace datalog_store {

std::uint32_t WrittenLinks::number_of(std::string_view id) {
  if (auto seen = numbers_.find(id); seen != numbers_.end()) return seen->second;
  std::string_view view = held_view_ ? held_view_(id) : std::string_view();
  // A null data pointer, not a zero length, marks an id to copy. The map key and the `ids_` entry
  // both view that copy, so it must not move.
  if (view.data() == nullptr) view = own_ids_.emplace_back(id);
  const auto number = static_cast<std::uint32_t>(ids_.size());
  ids_.push_back(view);
  numbers_.emplace(view, number);
  return number;
}

std::optional<std::uint32_t> WrittenLinks::found_number(std::string_view id) const {
  auto seen = numbers_.find(id);
  if (seen == numbers_.end()) return std::nullopt;
  return seen->second;
}

WrittenLinks::Placed WrittenLinks::emplace(std::string_view source, std::string_view target) {
  const std::uint32_t from = number_of(source);
  const std::uint32_t to = number_of(target);
  auto [held, fresh] = links_.try_emplace(key(from, to));
  return {&held->second, fresh, ids_[from], ids_[to]};
}

const WrittenLinks::Lines* WrittenLinks::find(std::string_view source, std::string_view target) const {
  const std::optional<std::uint32_t> from = found_number(source);
  if (!from) return nullptr;
  const std::optional<std::uint32_t> to = found_number(target);
  if (!to) return nullptr;
  auto held = links_.find(key(*from, *to));
  return held == links_.end() ? nullptr : &held->second;
}

const std::vector<std::uint64_t>& WrittenLinks::later_lines(const Lines& lines) const {
  static const std::vector<std::uint64_t> none;
  return lines.later == 0 ? none : later_[lines.later - 1];
}

void WrittenLinks::set_later_lines(Lines& lines, const std::vector<std::uint64_t>& later) {
  // A link that has a slot keeps it, even for an empty list. The first list pushed gives `later` =
  // 1, read back from `later_[0]`.
  if (lines.later != 0) {
    later_[lines.later - 1] = later;
  } else if (!later.empty()) {
    later_.push_back(later);
    lines.later = static_cast<std::uint32_t>(later_.size());
  }
}

void WrittenLinks::for_each(
    const std::function<void(std::string_view source, std::string_view target, const Lines&)>& visit) const {
  // The key 0x300000005 splits into source number 3 and target number 5.
  for (const auto& [ends, lines] : links_)
    visit(ids_[static_cast<std::uint32_t>(ends >> 32)], ids_[static_cast<std::uint32_t>(ends)], lines);
}

}  // namespace datalog_store

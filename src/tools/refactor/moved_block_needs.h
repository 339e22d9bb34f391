// What a function moved out of its file still takes from that file's top
// level: the names it declares (other functions, constants, types) and the
// names it imports. In the destination those names are not bound, so the
// moved code would no longer build; the move adds the imports it can and
// names the rest, which refuse it.
//
// Pure: parses the given source text with a parser of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace handlers_refactor {

struct BlockNeeds {
  // Import statements the destination needs, one a line, in first-use order:
  // the source's own exported names from the source, the source's imports
  // with relative specifiers pointed from the destination's folder.
  std::vector<std::string> imports;
  // "name (line N: why)" for each name the move cannot bind in the
  // destination: declared in the source but not exported, taken through
  // require(), or already a name of the destination's own.
  std::vector<std::string> unbound;
};

struct MovedBlock {
  std::string_view source_file;  // as shown, for the language
  std::string_view source_text;
  std::size_t begin = 0, end = 0;  // byte range of the moved text
  std::string_view moved_name;
  std::filesystem::path source_disk;  // canonical, for the specifiers
  std::filesystem::path dest_disk;
  std::string_view dest_text;  // before the move
};

BlockNeeds names_the_block_needs(const MovedBlock& block);

}  // namespace handlers_refactor

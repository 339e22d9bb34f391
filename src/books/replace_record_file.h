// Replacing a record file of the books: keep an existing file that does not
// read aside first, then write the new text atomically.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace books {

// `still_reads` tells whether the existing file's text is a valid record;
// when it is not, the file is copied aside before `text` replaces it.
base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads);

}  // namespace books

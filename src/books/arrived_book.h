// A book that arrives from elsewhere (a bundle's sidecar, the shared
// registry) says "present" where it was made. In this checkout its code is
// there only once its branch is part of HEAD; until a merge brings it in,
// the book is recorded as not present, so the log, a rollback's preview
// and a later pull all see it for what it is here.
#pragma once

#include <filesystem>

#include "books/book_record.h"

namespace ops {

// `book` with its state as this checkout has it: a present book whose
// branch is not (or not yet) part of HEAD becomes rolled back. The branch
// must have been checked (`check_book_record`) before.
books::Corvelle as_arrived(const std::filesystem::path& root, books::Corvelle book);

}  // namespace ops

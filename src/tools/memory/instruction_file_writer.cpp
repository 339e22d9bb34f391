// The instruction-file writer; see instruction_file_writer.h.
#include "tools/memory/instruction_file_writer.h"

#include <map>
#include <memory>
#include <system_error>

#include "base/atomic_file.h"

namespace handlers_memory {

// Takes the in-process mutex first, then the folder lock, and returns both in one object that the
// caller keeps through its read and write. The write function takes no lock itself.
InstructionFileLock lock_instruction_file(const std::filesystem::path& file) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
  // Spellings such as "docs/../CLAUDE.md" and "CLAUDE.md" give one key, hence one mutex.
  const std::string key = (absolute.empty() ? file : absolute).lexically_normal().string();
  std::mutex* lock = nullptr;
  {
    std::lock_guard guard(table_mutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    // The mutex sits behind a pointer, so its address outlives the table guard, and waiting for
    // one file does not block others.
    lock = slot.get();
  }
  InstructionFileLock held{std::unique_lock(*lock), std::nullopt};
  // A missing folder holds no file to lose; the write makes it.
  if (auto folder = workspace::FileLock::acquire_folder(std::filesystem::path(key).parent_path()))
    held.across_processes.emplace(std::move(*folder));
  return held;
}

base::Status write_instruction_file(const std::filesystem::path& file, std::string_view text,
                                    const std::filesystem::path& links_within) {
  return base::write_file_atomically(file, text, {.create_parents = true, .links_within = links_within});
}

}  // namespace handlers_memory

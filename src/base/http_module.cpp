/*
 * Loads the HTTP server module from bytes linked into the program and hands out its table of
 * functions once that table passes its checks. The embedded bytes go first through a memory file
 * and, if that fails for whatever reason, through a temporary file; both ways end in the same
 * dlopen and table checks. The outcome for the embedded module, success or error, is kept for the
 * life of the process, while the two functions that take other bytes or a file open them anew at
 * each call.
 */
#include "base/http_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/os_error.h"

// The module's bytes, placed by the build (cmake/http_module.cmake).
extern "C" const unsigned char cvn_http_module_image_begin[];
extern "C" const unsigned char cvn_http_module_image_end[];

namespace base::http {
namespace {

constexpr const char* kLoadFailure = "could not load the HTTP server module";

// dlerror clears its message when read, so it is called once, straight after the failed call, and
// its result is kept for the null test.
std::string dl_error_text() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken; one interrupted
// by a signal before taking any is tried again.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The checks on an opened module; `where` names it in errors.
Result<const ModuleTable*> table_of(void* handle, const std::string& where) {
  using Entry = const ModuleTable* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, kModuleEntryPoint));
  if (entry == nullptr) return fail("{} has no entry point {}", where, kModuleEntryPoint);
  const ModuleTable* table = entry();
  if (table == nullptr) return fail("{} gave no table", where);
  // The version is compared before the sizes and function pointers, so a module of another version
  // is reported as such and not as a type mismatch.
  if (table->version != kModuleVersion)
    return fail("{} is of version {}, this program needs version {}", where, table->version, kModuleVersion);
  if (table->request_size != sizeof(Request) || table->response_size != sizeof(Response) ||
      table->create_server == nullptr || table->destroy_server == nullptr)
    return fail("{} was built with other request and response types than this program", where);
  return table;
}

Result<const ModuleTable*> open_path(const std::string& path, const std::string& where) {
  // RTLD_NOW resolves the module's functions here, so a missing symbol is an error now and not a
  // crash at a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(dl_error_text());
  // A module that fails its checks stays open: closing code that may
  // already have run its constructors is not worth the risk.
  return table_of(handle, where);
}

// From an anonymous memory file, sealed once written.
Result<const ModuleTable*> open_from_memory(const unsigned char* data, std::size_t size) {
  int fd = ::memfd_create("cvn-http-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return fail("memfd_create: {}", os_error_text(errno));
  if (!write_all(fd, data, size)) {
    // close may overwrite errno, so the reason for the failed write is saved first.
    int error = errno;
    ::close(fd);
    return fail("writing the memory file: {}", os_error_text(error));
  }
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // The path leads to the memory file through its descriptor, which must therefore stay open until
  // dlopen returns; after that the mapping no longer needs it.
  auto table = open_path("/proc/self/fd/" + std::to_string(fd), "the embedded module");
  ::close(fd);
  return table;
}

// From a file in a fresh private folder, both removed once the module is
// mapped (the mapping keeps the file's contents).
Result<const ModuleTable*> open_from_temporary_file(const unsigned char* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cvn-http-module-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so from here on the folder variable holds the
  // real name.
  if (::mkdtemp(folder.data()) == nullptr) return fail("creating a temporary folder: {}", os_error_text(errno));
  const std::string file = folder + "/cvn-http-module.so";
  // Only a starting value: both branches below replace it.
  Result<const ModuleTable*> table = fail("");
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) {
    table = fail("creating {}: {}", file, os_error_text(errno));
  } else {
    bool written = write_all(fd, data, size);
    int error = errno;
    // The file is closed before it is loaded, since close can report a write error that came late.
    // Its errno is taken only if the writes succeeded, so an earlier failure keeps its own reason.
    if (::close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    table = written ? open_path(file, "the embedded module") : fail("writing {}: {}", file, os_error_text(error));
    ::unlink(file.c_str());
  }
  ::rmdir(folder.c_str());
  return table;
}

Result<const ModuleTable*> load_embedded() {
  const unsigned char* data = cvn_http_module_image_begin;
  const std::size_t size = static_cast<std::size_t>(cvn_http_module_image_end - cvn_http_module_image_begin);
  if (size == 0) return fail("{}: this program carries no module", kLoadFailure);
  auto from_memory = open_from_memory(data, size);
  if (from_memory) return from_memory;
  auto from_file = open_from_temporary_file(data, size);
  if (from_file) return from_file;
  return fail("{}: {} (from memory: {})", kLoadFailure, from_file.error().message(), from_memory.error().message());
}

}  // namespace

Result<const ModuleTable*> embedded_module() {
  static Result<const ModuleTable*> loaded = fail("");
  static std::once_flag once;
  // Threads that arrive during the first load wait here for it to end. Nothing writes the result
  // afterwards, so copying it needs no lock.
  std::call_once(once, [] { loaded = load_embedded(); });
  return loaded;
}

Result<const ModuleTable*> open_module_bytes_from_temporary_file(std::string_view bytes) {
  auto table = open_from_temporary_file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!table) return fail("{}: {}", kLoadFailure, table.error().message());
  return table;
}

Result<const ModuleTable*> open_module_file(const std::filesystem::path& file) {
  auto table = open_path(file.string(), file.string());
  if (!table) return fail("{}: {}", kLoadFailure, table.error().message());
  return table;
}

}  // namespace base::http

// Go's standard interfaces; see go_standard_interfaces.h.
#include "tools/navigation/go_standard_interfaces.h"

#include <array>

#include "base/text.h"

namespace handlers_core {
namespace {

// A method's shape as bare counts, the receiver left out: Go's `Read(p []byte) (n int, err error)`
// becomes {"Read", 1, 2}. Parameter and result types are not kept, so two methods that differ only
// in types look the same here.
struct Method {
  std::string_view name;
  std::size_t parameters;
  std::size_t results;
};

struct Entry {
  // The name as Go source spells it with the package's usual qualifier; the lookup compares this
  // whole string, so a bare `Reader` or a renamed import finds nothing.
  std::string_view written;
  // The full path, which can differ from the qualifier (`http.Handler` has "net/http"); empty for
  // `error`, which Go predeclares and no import brings in.
  std::string_view import_path;
  // Room for eight; a row that lists fewer leaves the remaining slots with empty names and zero
  // counts.
  std::array<Method, 8> methods;
  // Kept by hand and must equal the number of methods listed in the row: too low silently drops
  // the last ones, too high hands out empty-named methods.
  std::size_t count;
};

// (Each as its package declares it, embedded interfaces spelled out.)
constexpr Method kRead{"Read", 1, 2}, kWrite{"Write", 1, 2}, kClose{"Close", 0, 1}, kSeek{"Seek", 2, 2},
    kReadByte{"ReadByte", 0, 2}, kUnreadByte{"UnreadByte", 0, 1}, kReadRune{"ReadRune", 0, 3},
    kUnreadRune{"UnreadRune", 0, 1}, kString{"String", 0, 1}, kStat{"Stat", 0, 2}, kName{"Name", 0, 1},
    kIsDir{"IsDir", 0, 1};

constexpr Entry kInterfaces[] = {
    {"error", "", {Method{"Error", 0, 1}}, 1},
    {"fmt.Stringer", "fmt", {kString}, 1},
    {"fmt.GoStringer", "fmt", {Method{"GoString", 0, 1}}, 1},
    {"io.Reader", "io", {kRead}, 1},
    {"io.Writer", "io", {kWrite}, 1},
    {"io.Closer", "io", {kClose}, 1},
    {"io.Seeker", "io", {kSeek}, 1},
    {"io.ReadWriter", "io", {kRead, kWrite}, 2},
    {"io.ReadCloser", "io", {kRead, kClose}, 2},
    {"io.WriteCloser", "io", {kWrite, kClose}, 2},
    {"io.ReadWriteCloser", "io", {kRead, kWrite, kClose}, 3},
    {"io.ReadSeeker", "io", {kRead, kSeek}, 2},
    {"io.ReadSeekCloser", "io", {kRead, kSeek, kClose}, 3},
    {"io.WriteSeeker", "io", {kWrite, kSeek}, 2},
    {"io.ReadWriteSeeker", "io", {kRead, kWrite, kSeek}, 3},
    {"io.ReaderAt", "io", {Method{"ReadAt", 2, 2}}, 1},
    {"io.WriterAt", "io", {Method{"WriteAt", 2, 2}}, 1},
    {"io.ReaderFrom", "io", {Method{"ReadFrom", 1, 2}}, 1},
    {"io.WriterTo", "io", {Method{"WriteTo", 1, 2}}, 1},
    {"io.ByteReader", "io", {kReadByte}, 1},
    {"io.ByteScanner", "io", {kReadByte, kUnreadByte}, 2},
    {"io.ByteWriter", "io", {Method{"WriteByte", 1, 1}}, 1},
    {"io.RuneReader", "io", {kReadRune}, 1},
    {"io.RuneScanner", "io", {kReadRune, kUnreadRune}, 2},
    {"io.StringWriter", "io", {Method{"WriteString", 1, 2}}, 1},
    {"sort.Interface", "sort", {Method{"Len", 0, 1}, Method{"Less", 2, 1}, Method{"Swap", 2, 0}}, 3},
    {"http.Handler", "net/http", {Method{"ServeHTTP", 2, 0}}, 1},
    {"http.Flusher", "net/http", {Method{"Flush", 0, 0}}, 1},
    {"http.Hijacker", "net/http", {Method{"Hijack", 0, 3}}, 1},
    {"http.Pusher", "net/http", {Method{"Push", 2, 1}}, 1},
    {"http.RoundTripper", "net/http", {Method{"RoundTrip", 1, 2}}, 1},
    {"http.ResponseWriter", "net/http", {Method{"Header", 0, 1}, kWrite, Method{"WriteHeader", 1, 0}}, 3},
    {"context.Context",
     "context",
     {Method{"Deadline", 0, 2}, Method{"Done", 0, 1}, Method{"Err", 0, 1}, Method{"Value", 1, 1}},
     4},
    {"encoding.TextMarshaler", "encoding", {Method{"MarshalText", 0, 2}}, 1},
    {"encoding.TextUnmarshaler", "encoding", {Method{"UnmarshalText", 1, 1}}, 1},
    {"json.Marshaler", "encoding/json", {Method{"MarshalJSON", 0, 2}}, 1},
    {"json.Unmarshaler", "encoding/json", {Method{"UnmarshalJSON", 1, 1}}, 1},
    {"fs.File", "io/fs", {kStat, kRead, kClose}, 3},
    {"fs.ReadDirFile", "io/fs", {kStat, kRead, kClose, Method{"ReadDir", 1, 2}}, 4},
    {"fs.FS", "io/fs", {Method{"Open", 1, 2}}, 1},
    {"fs.FileInfo",
     "io/fs",
     {kName, Method{"Size", 0, 1}, Method{"Mode", 0, 1}, Method{"ModTime", 0, 1}, kIsDir, Method{"Sys", 0, 1}},
     6},
    {"fs.DirEntry", "io/fs", {kName, kIsDir, Method{"Type", 0, 1}, Method{"Info", 0, 2}}, 4},
};

}  // namespace

// Looks up one interface by its written name and builds its method list afresh. With `folded`,
// only the table's side is lowered, so the caller must pass `written` already in lower case:
// "io.reader" then finds `io.Reader`, while "io.Reader" finds nothing.
std::optional<GoStandardInterface> go_standard_interface(std::string_view written, bool folded) {
  for (const Entry& entry : kInterfaces) {
    if (folded ? base::ascii_lower(entry.written) != written : entry.written != written) continue;
    GoStandardInterface found{entry.import_path, {}};
    // Stops at `count`, not at the array's size, so the filler slots never become methods:
    // `io.ReadCloser` yields Read and Close and skips the other six.
    for (std::size_t i = 0; i < entry.count; ++i)
      found.methods.emplace_back(std::string(entry.methods[i].name), entry.methods[i].parameters,
                                 entry.methods[i].results);
    return found;
  }
  return std::nullopt;
}

}  // namespace handlers_core

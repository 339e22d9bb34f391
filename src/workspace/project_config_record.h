// The per-project configuration record kept in `.cvn.json` at the project
// root: its fields, defaults and text forms. Where the file lives, how
// store names are mapped and when it is written belong to the loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace workspace {

struct ProjectConfig {
  std::string name;
  std::string graph_name;
  std::string redis_host = "localhost";
  std::uint16_t redis_port = 6381;
  // A file without these keys reads as empty lists; the default patterns of
  // a new project are the loader's business, not the reader's.
  std::vector<std::string> exclude_paths;
  std::vector<std::string> include_extensions;
  // Any text is kept as read; the loader maps the store names it knows.
  std::string backend = "datalog";
  // Absent while the user has made no choice.
  std::optional<bool> diagrams_auto_upload;

  // A new project's configuration: "unnamed", "dedi_divur", the default
  // store and the eighteen default exclude patterns.
  static ProjectConfig defaults();

  // The configuration of the project rooted at `root` (that folder only,
  // never its parents). A legacy `.dedi-divur.json` is renamed to
  // `.cvn.json` first; a folder without either gets a fresh `.cvn.json`
  // and, when it has no ignore file, the default `.cvnignore`. A folder
  // without either that cannot be written (a read-only mount) keeps its
  // configuration in the project's cache folder (`cvn.json` there) and
  // gets no ignore file: the tree is not written. A file that does not read
  // fails the call and is left untouched.
  static base::Result<ProjectConfig> load_or_create(const std::filesystem::path& root);
  // The configuration of `root` read without writing anything: no legacy
  // rename, no default file. A folder without one (in the tree or, for a
  // tree that cannot be written, in the cache folder) fails the call.
  static base::Result<ProjectConfig> load_existing(const std::filesystem::path& root);

  // Writes `.cvn.json` in `root` (never the legacy name) through a
  // temporary sibling and a rename, or the cache folder's `cvn.json` for a
  // tree without one that cannot be written; `backend` is spelled "shared"
  // for "falkor" and "local" for anything else.
  base::Status save(const std::filesystem::path& root) const;

  // The names of the files load_or_create makes in a folder without a
  // configuration (".cvn.json", ".cvnignore") that `root` holds exactly as
  // it made them: nobody has changed them since, so they are the program's
  // to set aside (a merge that brings the project's own copies), not the
  // user's.
  static std::vector<std::string> files_as_made(const std::filesystem::path& root);

  static base::Result<ProjectConfig> from_json_str(std::string_view text);
  // All eight keys in declaration order, pretty layout, no final line feed.
  std::string to_json_pretty() const;

  friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

}  // namespace workspace

template <>
struct records::RecordSchema<workspace::ProjectConfig> {
  static constexpr std::string_view name = "ProjectConfig";
  static auto fields() {
    using workspace::ProjectConfig;
    return std::make_tuple(field("name", &ProjectConfig::name), field("graph_name", &ProjectConfig::graph_name),
                           field("redis_host", &ProjectConfig::redis_host).with_default("localhost"),
                           field("redis_port", &ProjectConfig::redis_port).with_default(6381),
                           field("exclude_paths", &ProjectConfig::exclude_paths).defaulted(),
                           field("include_extensions", &ProjectConfig::include_extensions).defaulted(),
                           field("backend", &ProjectConfig::backend).with_default("datalog"),
                           field("diagrams_auto_upload", &ProjectConfig::diagrams_auto_upload).with_default(std::nullopt));
  }
};

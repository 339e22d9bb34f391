// Write stamps kept in the database itself (see write_stamps.h).
#include "datalog/write_stamps.h"

#include <cstdint>
#include <random>

#include <unistd.h>

#include <fmt/format.h>

#include "datalog/storage.h"

namespace datalog {

namespace {

// Beside the catalogue, under names no relation's table can take (those
// start with "r:").
constexpr const char* kStampTable = "\"_dl_write_stamp\"";
constexpr const char* kStoreIdTable = "\"_dl_store_id\"";
constexpr const char* kStampTableName = "_dl_write_stamp";

// 128 random bits as 32 hex digits: never a counter, which a store restored
// from a backup would count again. Drawn from a generator seeded with 256
// bits of the system's entropy on each thread (reading the entropy source
// for every stamp was a tenth of a small commit's time), seeded again in a
// forked child, which would otherwise draw the parent's very stamps.
std::string fresh_random_text() {
  struct Seeded {
    pid_t pid = -1;
    std::mt19937_64 generator;
  };
  thread_local Seeded seeded;
  if (seeded.pid != ::getpid()) {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
    seeded.generator.seed(seed);
    seeded.pid = ::getpid();
  }
  const std::uint64_t high = seeded.generator(), low = seeded.generator();
  return fmt::format("{:016x}{:016x}", high, low);
}

base::Status put_fresh_stamp(Connection& conn, const std::string& relation) {
  auto put = conn.execute(fmt::format("INSERT INTO {} (relation, stamp) VALUES (?, ?) ON CONFLICT (relation) DO "
                                      "UPDATE SET stamp = excluded.stamp",
                                      kStampTable),
                          {Value(relation), Value(fresh_random_text())});
  if (!put) return std::unexpected(put.error());
  return {};
}

}  // namespace

base::Result<bool> write_stamps_kept(Connection& conn) {
  auto rows = conn.query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", {Value(kStampTableName)});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

base::Status ensure_write_stamps(Connection& conn) {
  auto present = write_stamps_kept(conn);
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  auto catalog = load_catalog(conn);
  if (!catalog) return std::unexpected(catalog.error());
  if (auto status = conn.exec(fmt::format("CREATE TABLE {} (id NOT NULL)", kStoreIdTable)); !status) return status;
  auto id = conn.execute(fmt::format("INSERT INTO {} (id) VALUES (?)", kStoreIdTable), {Value(fresh_random_text())});
  if (!id) return std::unexpected(id.error());
  if (auto status = conn.exec(
          fmt::format("CREATE TABLE {} (relation PRIMARY KEY, stamp NOT NULL) WITHOUT ROWID", kStampTable));
      !status)
    return status;
  for (const auto& [name, schema] : *catalog)
    if (auto status = put_fresh_stamp(conn, name); !status) return status;
  return {};
}

base::Status stamp_written_relations(Connection& conn) {
  if (conn.written_relations().empty()) return {};
  if (auto status = ensure_write_stamps(conn); !status) return status;
  for (const std::string& relation : conn.written_relations())
    if (auto status = put_fresh_stamp(conn, relation); !status) return status;
  return {};
}

base::Result<std::string> read_write_stamp(Connection& conn, const std::vector<std::string>& relations) {
  auto present = write_stamps_kept(conn);
  if (!present) return std::unexpected(present.error());
  if (!*present) return base::fail("this store keeps no write stamps yet");
  std::string names = "[";
  for (std::size_t i = 0; i < relations.size(); ++i)
    names += (i ? "," : "") + Value(relations[i]).to_json();
  names += "]";
  // The store's id on every row, and one row even for no relation.
  auto rows = conn.query(fmt::format("SELECT (SELECT id FROM {0} LIMIT 1), r.value, s.stamp FROM (SELECT NULL AS "
                                     "key, NULL AS value UNION ALL SELECT key, value FROM json_each(?1)) r LEFT "
                                     "JOIN {1} s ON s.relation = r.value ORDER BY r.key NULLS FIRST",
                                     kStoreIdTable, kStampTable),
                         {Value(names)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || !rows->front()[0].is_string()) return base::fail("the store's id is missing");
  std::string text = rows->front()[0].as_string();
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const Row& row = (*rows)[i];
    text += fmt::format(" {}={}", row[1].is_string() ? row[1].as_string() : std::string("?"),
                        row[2].is_string() ? row[2].as_string() : std::string("none"));
  }
  return text;
}

}  // namespace datalog

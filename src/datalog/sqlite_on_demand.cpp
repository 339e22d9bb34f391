// The SQLite entry points the Datalog engine uses, opened on the first call.
//
// Linked, libsqlite3 (built with BIND_NOW) cost every process some sixteen
// hundred symbol lookups at load, about a third of what the dynamic loader
// still did for a hook command, which never opens a graph. These
// definitions stand in for the library's own, as the libcurl ones do
// (base/curl_on_demand.cpp). When the library cannot be opened, opening a
// database fails with SQLITE_CANTOPEN and an error text naming the library,
// so every caller reports it through its usual error path.
#include <sqlite3.h>

#include <cstdarg>

#include "base/on_demand_library.h"

namespace {

// One handle shared by every wrapper below, so the library is opened at most by whichever SQLite
// call comes first. The name is the runtime one with its ABI number, which a system has even
// without the development package's plain libsqlite3.so link.
base::OnDemandLibrary sqlite_library{"libsqlite3.so.0"};
// Returned in place of SQLite's own error text. Being a literal it lives as long as the process,
// and like the text of sqlite3_errmsg it must not be freed by the caller.
constexpr const char* kMissing = "libsqlite3.so.0 could not be loaded";

}  // namespace

// `failure` is what the caller gets when the function can't be reached, and is left empty for void
// functions. Pick a value the caller's usual handling already understands: an error code where
// work was asked for, SQLITE_OK for cleanup, and null or 0 for reads.
#define CVN_SQLITE_FORWARD(failure, name, ...) CVN_ON_DEMAND_FORWARD(sqlite_library, failure, name, __VA_ARGS__)

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** ppDb, int flags, const char* zVfs) {
  // The static is initialized once, even with several threads calling, so later calls cost no
  // lookup; a null result is kept for the life of the process too. decltype takes the pointer type
  // from sqlite3.h, so it can't drift from the declaration.
  static const auto target = reinterpret_cast<decltype(&sqlite3_open_v2)>(sqlite_library.symbol("sqlite3_open_v2"));
  if (target == nullptr) {
    // Written out by hand because the handle must be set as well as a code returned: callers
    // commonly pass it to sqlite3_errmsg and sqlite3_close after a failed open, and both wrappers
    // cope with null when the library is missing.
    if (ppDb != nullptr) *ppDb = nullptr;
    return SQLITE_CANTOPEN;
  }
  return target(filename, ppDb, flags, zVfs);
}
// Closing a null handle is a harmless no-op in SQLite, so SQLITE_OK gives the same answer to
// cleanup after a failed open.
int sqlite3_close(sqlite3* db) { CVN_SQLITE_FORWARD(SQLITE_OK, sqlite3_close, db); }
int sqlite3_close_v2(sqlite3* db) { CVN_SQLITE_FORWARD(SQLITE_OK, sqlite3_close_v2, db); }
const char* sqlite3_errmsg(sqlite3* db) { CVN_SQLITE_FORWARD(kMissing, sqlite3_errmsg, db); }
const char* sqlite3_errstr(int code) { CVN_SQLITE_FORWARD(kMissing, sqlite3_errstr, code); }
// The same code as the failed open returned, so a caller asking afterwards sees one consistent
// cause.
int sqlite3_errcode(sqlite3* db) { CVN_SQLITE_FORWARD(SQLITE_CANTOPEN, sqlite3_errcode, db); }
// Online backups (graph copies): without the library no backup starts.
sqlite3_backup* sqlite3_backup_init(sqlite3* destination, const char* destination_name, sqlite3* source,
                                    const char* source_name) {
  CVN_SQLITE_FORWARD(nullptr, sqlite3_backup_init, destination, destination_name, source, source_name);
}
int sqlite3_backup_step(sqlite3_backup* backup, int pages) {
  // Neither SQLITE_OK nor SQLITE_DONE, and not one of the retryable SQLITE_BUSY and SQLITE_LOCKED,
  // so a copy loop stops here instead of spinning.
  CVN_SQLITE_FORWARD(SQLITE_CANTOPEN, sqlite3_backup_step, backup, pages);
}
int sqlite3_backup_finish(sqlite3_backup* backup) { CVN_SQLITE_FORWARD(SQLITE_OK, sqlite3_backup_finish, backup); }
int sqlite3_extended_result_codes(sqlite3* db, int onoff) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_extended_result_codes, db, onoff);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) { CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_busy_timeout, db, ms); }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** errmsg) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_exec, db, sql, callback, argument, errmsg);
}
sqlite3_int64 sqlite3_changes64(sqlite3* db) { CVN_SQLITE_FORWARD(0, sqlite3_changes64, db); }
int sqlite3_txn_state(sqlite3* db, const char* schema) { CVN_SQLITE_FORWARD(SQLITE_TXN_NONE, sqlite3_txn_state, db, schema); }
// A connection's open file, for the store's reads of pages by number (see
// datalog/insert_siblings.h).
int sqlite3_file_control(sqlite3* db, const char* schema, int op, void* argument) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_file_control, db, schema, op, argument);
}
void sqlite3_progress_handler(sqlite3* db, int steps, int (*handler)(void*), void* argument) {
  // The first argument is empty on purpose: the function is void, so there is no failure value to
  // give.
  CVN_SQLITE_FORWARD(, sqlite3_progress_handler, db, steps, handler, argument);
}
void sqlite3_free(void* pointer) { CVN_SQLITE_FORWARD(, sqlite3_free, pointer); }
// With no arguments to forward, the variadic part of the macro is empty here.
sqlite3_int64 sqlite3_memory_used(void) { CVN_SQLITE_FORWARD(0, sqlite3_memory_used); }
// Null reads as an ordinary failed allocation.
void* sqlite3_malloc(int size) { CVN_SQLITE_FORWARD(nullptr, sqlite3_malloc, size); }

// File systems (the writer's, datalog/give_way_vfs.cpp).
sqlite3_vfs* sqlite3_vfs_find(const char* name) { CVN_SQLITE_FORWARD(nullptr, sqlite3_vfs_find, name); }
int sqlite3_vfs_register(sqlite3_vfs* vfs, int make_default) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_vfs_register, vfs, make_default);
}

// Write-ahead log.
int sqlite3_wal_autocheckpoint(sqlite3* db, int frames) {
  // SQLite implements automatic checkpoints as a WAL hook, so this call and sqlite3_wal_hook
  // replace each other's setting on a connection; whichever runs last holds.
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_wal_autocheckpoint, db, frames);
}
int sqlite3_wal_checkpoint_v2(sqlite3* db, const char* zDb, int eMode, int* pnLog, int* pnCkpt) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_wal_checkpoint_v2, db, zDb, eMode, pnLog, pnCkpt);
}
void* sqlite3_wal_hook(sqlite3* db, int (*hook)(void*, sqlite3*, const char*, int), void* argument) {
  CVN_SQLITE_FORWARD(nullptr, sqlite3_wal_hook, db, hook, argument);
}

// Statements.
int sqlite3_prepare_v3(sqlite3* db, const char* zSql, int nByte, unsigned int prepFlags, sqlite3_stmt** ppStmt,
                       const char** pzTail) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_prepare_v3, db, zSql, nByte, prepFlags, ppStmt, pzTail);
}
// Anything but SQLITE_ROW and SQLITE_DONE ends a stepping loop as an error, so a missing library
// can't pass for an empty result.
int sqlite3_step(sqlite3_stmt* statement) { CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_step, statement); }
int sqlite3_reset(sqlite3_stmt* statement) { CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_reset, statement); }
int sqlite3_finalize(sqlite3_stmt* statement) { CVN_SQLITE_FORWARD(SQLITE_OK, sqlite3_finalize, statement); }
int sqlite3_clear_bindings(sqlite3_stmt* statement) {
  // The row writes in datalog/storage.cpp call this when a bind fails part-way, so that the
  // statement keeps no pointers to borrowed cells.
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_clear_bindings, statement);
}
int sqlite3_bind_blob64(sqlite3_stmt* statement, int index, const void* data, sqlite3_uint64 size,
                        void (*destructor)(void*)) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_blob64, statement, index, data, size, destructor);
}
int sqlite3_bind_double(sqlite3_stmt* statement, int index, double value) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_double, statement, index, value);
}
int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_int64, statement, index, value);
}
int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_null, statement, index);
}
int sqlite3_bind_pointer(sqlite3_stmt* statement, int index, void* pointer, const char* type,
                         void (*destructor)(void*)) {
  // The type string is a tag that sqlite3_value_pointer must match. put_cell_batch passes a local
  // batch with a null destructor, so the batch has to outlive the run of the statement.
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_pointer, statement, index, pointer, type, destructor);
}
int sqlite3_bind_text64(sqlite3_stmt* statement, int index, const char* text, sqlite3_uint64 size,
                        void (*destructor)(void*), unsigned char encoding) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_bind_text64, statement, index, text, size, destructor, encoding);
}
int sqlite3_column_count(sqlite3_stmt* statement) { CVN_SQLITE_FORWARD(0, sqlite3_column_count, statement); }
int sqlite3_column_type(sqlite3_stmt* statement, int column) {
  // SQLITE_NULL steers a reader that switches on the type to its null case.
  CVN_SQLITE_FORWARD(SQLITE_NULL, sqlite3_column_type, statement, column);
}
const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
  // SQLite also returns null for a zero-length blob, so null alone doesn't mean failure; the size
  // comes from sqlite3_column_bytes.
  CVN_SQLITE_FORWARD(nullptr, sqlite3_column_blob, statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
  CVN_SQLITE_FORWARD(0, sqlite3_column_bytes, statement, column);
}
double sqlite3_column_double(sqlite3_stmt* statement, int column) {
  CVN_SQLITE_FORWARD(0.0, sqlite3_column_double, statement, column);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
  CVN_SQLITE_FORWARD(0, sqlite3_column_int64, statement, column);
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
  CVN_SQLITE_FORWARD(nullptr, sqlite3_column_text, statement, column);
}

// Functions and virtual tables of our own.
int sqlite3_create_function_v2(sqlite3* db, const char* zFunctionName, int nArg, int eTextRep, void* pApp,
                               void (*xFunc)(sqlite3_context*, int, sqlite3_value**),
                               void (*xStep)(sqlite3_context*, int, sqlite3_value**),
                               void (*xFinal)(sqlite3_context*), void (*xDestroy)(void*)) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_create_function_v2, db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep,
                     xFinal, xDestroy);
}
int sqlite3_create_module_v2(sqlite3* db, const char* zName, const sqlite3_module* p, void* pClientData,
                             void (*xDestroy)(void*)) {
  CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_create_module_v2, db, zName, p, pClientData, xDestroy);
}
int sqlite3_declare_vtab(sqlite3* db, const char* zSQL) { CVN_SQLITE_FORWARD(SQLITE_ERROR, sqlite3_declare_vtab, db, zSQL); }
// Of the options, only SQLITE_VTAB_CONSTRAINT_SUPPORT takes an argument (an int).
int sqlite3_vtab_config(sqlite3* db, int op, ...) {
  static const auto target = reinterpret_cast<decltype(&sqlite3_vtab_config)>(sqlite_library.symbol("sqlite3_vtab_config"));
  if (target == nullptr) return SQLITE_ERROR;
  // A C variadic call can't be passed on as it is, so each form is called separately. Returning
  // before va_start matters: reading an int that the caller never passed would be undefined
  // behavior.
  if (op != SQLITE_VTAB_CONSTRAINT_SUPPORT) return target(db, op);
  va_list arguments;
  va_start(arguments, op);
  const int value = va_arg(arguments, int);
  va_end(arguments);
  return target(db, op, value);
}
// Of the options, those that switch a setting on or off (an int, and an
// int* for its new state) are forwarded; the others are refused.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  static const auto target = reinterpret_cast<decltype(&sqlite3_db_config)>(sqlite_library.symbol("sqlite3_db_config"));
  if (target == nullptr) return SQLITE_ERROR;
  // Options below SQLITE_DBCONFIG_ENABLE_FKEY (1002) take other arguments:
  // SQLITE_DBCONFIG_LOOKASIDE (1001), for one, takes a buffer pointer and two ints, which the
  // reads below would misinterpret. The upper bound comes from the header built against, so an
  // option known only to a newer library is refused too.
  if (op < SQLITE_DBCONFIG_ENABLE_FKEY || op > SQLITE_DBCONFIG_MAX) return SQLITE_ERROR;
  va_list arguments;
  va_start(arguments, op);
  // Read in separate statements because the order in which call arguments are evaluated is
  // unspecified; inside the call, the pointer could be read before the int.
  const int value = va_arg(arguments, int);
  int* state = va_arg(arguments, int*);
  va_end(arguments);
  return target(db, op, value, state);
}
void sqlite3_result_double(sqlite3_context* context, double value) {
  CVN_SQLITE_FORWARD(, sqlite3_result_double, context, value);
}
void sqlite3_result_int(sqlite3_context* context, int value) { CVN_SQLITE_FORWARD(, sqlite3_result_int, context, value); }
void sqlite3_result_int64(sqlite3_context* context, sqlite3_int64 value) {
  CVN_SQLITE_FORWARD(, sqlite3_result_int64, context, value);
}
void sqlite3_result_null(sqlite3_context* context) { CVN_SQLITE_FORWARD(, sqlite3_result_null, context); }
void sqlite3_result_text64(sqlite3_context* context, const char* text, sqlite3_uint64 size, void (*destructor)(void*),
                           unsigned char encoding) {
  CVN_SQLITE_FORWARD(, sqlite3_result_text64, context, text, size, destructor, encoding);
}
int sqlite3_value_type(sqlite3_value* value) { CVN_SQLITE_FORWARD(SQLITE_NULL, sqlite3_value_type, value); }
int sqlite3_value_bytes(sqlite3_value* value) { CVN_SQLITE_FORWARD(0, sqlite3_value_bytes, value); }
const unsigned char* sqlite3_value_text(sqlite3_value* value) { CVN_SQLITE_FORWARD(nullptr, sqlite3_value_text, value); }
void* sqlite3_value_pointer(sqlite3_value* value, const char* type) {
  // SQLite gives null as well when the value isn't a pointer or was bound under another type
  // string, so callers need just one null check.
  CVN_SQLITE_FORWARD(nullptr, sqlite3_value_pointer, value, type);
}

}  // extern "C"

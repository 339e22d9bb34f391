// The per-language call rules and built-in name tables; see call_rules.h.
#include "parse/call_rules.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/go_platform.h"
#include "parse/import_bindings.h"
#include "parse/linkage_mark.h"

namespace parser {
namespace {

// Python 3.11's builtins module: functions, types and exceptions.
const NameSet& python_builtins() {
  static const NameSet names = {
      "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BaseExceptionGroup",
      "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning", "ChildProcessError",
      "ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError", "ConnectionResetError",
      "DeprecationWarning", "EOFError", "EncodingWarning", "EnvironmentError", "Exception", "ExceptionGroup",
      "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning", "GeneratorExit", "IOError",
      "ImportError", "ImportWarning", "IndentationError", "IndexError", "InterruptedError", "IsADirectoryError",
      "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError", "ModuleNotFoundError", "NameError",
      "NotADirectoryError", "NotImplementedError", "OSError", "OverflowError", "PendingDeprecationWarning",
      "PermissionError", "ProcessLookupError", "RecursionError", "ReferenceError", "ResourceWarning",
      "RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration", "SyntaxError", "SyntaxWarning",
      "SystemError", "SystemExit", "TabError", "TimeoutError", "TypeError", "UnboundLocalError",
      "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError", "UnicodeTranslateError", "UnicodeWarning",
      "UserWarning", "ValueError", "Warning", "ZeroDivisionError", "__import__", "abs", "aiter", "all", "anext",
      "any", "ascii", "bin", "bool", "breakpoint", "bytearray", "bytes", "callable", "chr", "classmethod",
      "compile", "complex", "copyright", "credits", "delattr", "dict", "dir", "divmod", "enumerate", "eval",
      "exec", "exit", "filter", "float", "format", "frozenset", "getattr", "globals", "hasattr", "hash", "help",
      "hex", "id", "input", "int", "isinstance", "issubclass", "iter", "len", "license", "list", "locals", "map",
      "max", "memoryview", "min", "next", "object", "oct", "open", "ord", "pow", "print", "property", "quit",
      "range", "repr", "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str", "sum",
      "super", "tuple", "type", "vars", "zip"};
  return names;
}

// Methods of Python's built-in types (str, bytes, list, dict, set, int,
// float, files, property's getter/setter/deleter) and of the regular
// expressions' compiled patterns and matches, which no Python file of a
// project defines.
const NameSet& python_builtin_methods() {
  static const NameSet names = {
      "end", "expand", "findall", "finditer", "fullmatch", "group", "groupdict", "groups", "match", "search",
      "span", "start", "sub", "subn",
      "add", "append", "as_integer_ratio", "bit_count", "bit_length", "capitalize", "casefold", "center",
      "clear", "close", "conjugate", "copy", "count", "decode", "detach", "difference", "difference_update",
      "discard", "encode", "endswith", "expandtabs", "extend", "fileno", "find", "flush", "format",
      "format_map", "from_bytes", "fromhex", "fromkeys", "get", "getter", "deleter", "setter", "hex", "index",
      "insert", "intersection",
      "intersection_update", "is_integer", "isalnum", "isalpha", "isascii", "isatty", "isdecimal", "isdigit",
      "isdisjoint", "isidentifier", "islower", "isnumeric", "isprintable", "isspace", "issubset", "issuperset",
      "istitle", "isupper", "items", "join", "keys", "ljust", "lower", "lstrip", "maketrans", "partition",
      "pop", "popitem", "read", "readable", "readline", "readlines", "remove", "removeprefix", "removesuffix",
      "replace", "reverse", "rfind", "rindex", "rjust", "rpartition", "rsplit", "rstrip", "seek", "seekable",
      "setdefault", "sort", "split", "splitlines", "startswith", "strip", "swapcase", "symmetric_difference",
      "symmetric_difference_update", "tell", "title", "to_bytes", "tobytes", "tolist", "translate", "truncate",
      "union", "update", "upper", "values", "writable", "write", "writelines", "zfill"};
  return names;
}

// The globals of the JavaScript engines and of Node.js (`NodeJS` the
// namespace Node's declarations type its timers and streams in,
// `NodeJS.Timeout`).
const NameSet& javascript_builtins() {
  static const NameSet names = {
      "AbortController", "AbortSignal", "AggregateError", "Array", "ArrayBuffer", "Atomics", "BigInt",
      "BigInt64Array", "BigUint64Array", "Blob", "Boolean", "Buffer", "DataView", "Date", "Error", "EvalError",
      "Event", "EventTarget", "FinalizationRegistry", "Float32Array", "Float64Array", "FormData", "Function",
      "Headers", "Infinity", "Int16Array", "Int32Array", "Int8Array", "Intl", "JSON", "Map", "Math", "NaN",
      "NodeJS", "Number", "Object", "Promise", "Proxy", "RangeError", "ReferenceError", "Reflect", "RegExp", "Request",
      "Response", "Set", "SharedArrayBuffer", "String", "Symbol", "SyntaxError", "TextDecoder", "TextEncoder",
      "TypeError", "URIError", "URL", "URLSearchParams", "Uint16Array", "Uint32Array", "Uint8Array",
      "Uint8ClampedArray", "WeakMap", "WeakRef", "WeakSet", "__dirname", "__filename", "alert", "atob", "btoa",
      "cancelAnimationFrame", "clearImmediate", "clearInterval", "clearTimeout", "confirm", "console", "crypto",
      "decodeURI", "decodeURIComponent", "document", "encodeURI", "encodeURIComponent", "escape", "eval",
      "exports", "fetch", "global", "globalThis", "history", "isFinite", "isNaN", "localStorage", "location",
      "module", "navigator", "parseFloat", "parseInt", "performance", "process", "prompt", "queueMicrotask",
      "require", "requestAnimationFrame", "sessionStorage", "setImmediate", "setInterval", "setTimeout",
      "structuredClone", "undefined", "unescape", "window"};
  return names;
}

// Methods of JavaScript's built-in types (Array, String, Object, Function,
// Promise, Map, Set, Date, RegExp, Number) and of Node's event emitters and
// streams, on which servers call most of their methods.
const NameSet& javascript_builtin_methods() {
  static const NameSet names = {
      "addListener", "apply", "at", "bind", "call", "catch", "charAt", "charCodeAt", "codePointAt", "concat",
      "copyWithin", "emit", "end", "endsWith", "entries", "every", "exec", "fill", "filter", "finally", "find",
      "findIndex", "findLast", "findLastIndex", "flat", "flatMap", "forEach", "getDate", "getDay",
      "getFullYear", "getHours", "getMilliseconds", "getMinutes", "getMonth", "getSeconds", "getTime",
      "getTimezoneOffset", "hasOwnProperty", "includes", "indexOf", "isPrototypeOf", "join", "keys",
      "lastIndexOf", "listenerCount", "listeners", "localeCompare", "map", "match", "matchAll", "normalize",
      "off", "on", "once", "padEnd", "padStart", "pipe", "pop", "prependListener", "propertyIsEnumerable", "push",
      "reduce", "reduceRight", "removeAllListeners", "removeListener", "repeat", "replace", "replaceAll",
      "reverse", "search", "setDate", "setFullYear", "setHours", "setMaxListeners", "setMinutes", "setMonth",
      "setSeconds", "setTime", "shift", "slice", "some", "sort", "splice", "split", "startsWith", "substr",
      "substring", "test", "then", "toFixed", "toISOString", "toJSON", "toLocaleDateString",
      "toLocaleString", "toLocaleTimeString", "toLowerCase", "toPrecision", "toString", "toUTCString",
      "toUpperCase", "trim", "trimEnd", "trimStart", "unpipe", "unshift", "valueOf"};
  return names;
}

// Go's predeclared functions and types (a conversion reads as a call).
const NameSet& go_builtins() {
  static const NameSet names = {
      "any", "append", "bool", "byte", "cap", "clear", "close", "comparable", "complex", "complex128",
      "complex64", "copy", "delete", "error", "float32", "float64", "imag", "int", "int16", "int32", "int64",
      "int8", "len", "make", "max", "min", "new", "panic", "print", "println", "real", "recover", "rune",
      "string", "uint", "uint16", "uint32", "uint64", "uint8", "uintptr"};
  return names;
}

// The classes of java.lang, which every Java file sees without an import.
const NameSet& java_builtins() {
  static const NameSet names = {
      "ArithmeticException", "ArrayIndexOutOfBoundsException", "AssertionError", "Boolean", "Byte",
      "Character", "CharSequence", "Class", "ClassCastException", "ClassLoader", "CloneNotSupportedException",
      "Comparable", "Double", "Enum", "Error", "Exception", "Float", "IllegalArgumentException",
      "IllegalStateException", "IndexOutOfBoundsException", "InheritableThreadLocal", "Integer",
      "InterruptedException", "Iterable", "Long", "Math", "NullPointerException", "Number",
      "NumberFormatException", "Object", "OutOfMemoryError", "Process", "ProcessBuilder", "Record", "Runnable",
      "Runtime", "RuntimeException", "SecurityException", "Short", "StackOverflowError", "StrictMath",
      "String", "StringBuffer", "StringBuilder", "System", "Thread", "ThreadLocal", "Throwable",
      "UnsupportedOperationException", "Void"};
  return names;
}

// C#'s predefined types by their keywords and the System classes a file
// reaches by name alone (`int.Parse`, `Console.WriteLine`, `Math.Max`):
// never a project class, whatever its methods are named.
const NameSet& csharp_builtins() {
  static const NameSet names = {
      "Activator", "Array", "ArgumentException", "ArgumentNullException", "ArgumentOutOfRangeException",
      "BitConverter", "Boolean", "Buffer", "Byte", "Char", "Console", "Convert", "DateTime", "Debug",
      "Decimal", "Delegate", "Double", "Encoding", "Enum", "Environment", "Exception", "GC", "Guid", "Int16",
      "Int32", "Int64", "IntPtr", "Interlocked", "InvalidOperationException", "Marshal", "Math", "Monitor",
      "NotImplementedException", "NotSupportedException", "Nullable", "Object", "SByte", "Single", "String",
      "StringBuilder", "System", "Thread", "TimeSpan", "Trace", "Type", "UInt16", "UInt32", "UInt64", "UIntPtr",
      "base", "bool", "byte", "char", "decimal", "double", "float", "int", "long", "object", "sbyte", "short",
      "string", "uint", "ulong", "ushort"};
  return names;
}

// Methods of java.lang.Object, String, StringBuilder, the collections and
// streams, and PrintStream.
const NameSet& java_builtin_methods() {
  static const NameSet names = {
      "add", "addAll", "anyMatch", "append", "charAt", "clear", "clone", "close", "collect", "compareTo",
      "contains", "containsAll", "containsKey", "containsValue", "endsWith", "entrySet", "equals",
      "equalsIgnoreCase", "filter", "findFirst", "forEach", "format", "get", "getBytes", "getClass",
      "getKey", "getOrDefault", "getValue", "hasNext", "hashCode", "indexOf", "isEmpty", "isPresent",
      "iterator", "keySet", "lastIndexOf", "length", "map", "matches", "next", "orElse", "print", "printf",
      "println", "put", "putAll", "putIfAbsent", "remove", "removeAll", "replace", "size", "sort", "split",
      "startsWith", "stream", "substring", "toArray", "toCharArray", "toList", "toLowerCase", "toString",
      "toUpperCase", "trim", "valueOf", "values"};
  return names;
}

// Ruby's Kernel functions and class-body macros, called bare, and its core
// classes and modules, named as receivers (`File.readlines`, `Time.now`).
const NameSet& ruby_builtins() {
  static const NameSet names = {
      "Array", "Class", "Comparable", "Dir", "ENV", "Encoding", "Enumerable", "Exception", "File", "FileTest",
      "Float", "GC", "Hash", "IO", "Integer", "Kernel", "Marshal", "Math", "Module", "Mutex", "Object",
      "ObjectSpace", "Proc", "Process", "Random", "Range", "Regexp", "STDERR", "STDIN", "STDOUT", "Signal",
      "String", "Struct", "Symbol", "Thread", "Time", "__method__", "abort", "alias_method", "at_exit",
      "attr_accessor", "attr_reader", "attr_writer", "binding", "block_given?", "caller", "catch",
      "define_method", "exit", "exit!", "extend", "fail", "format", "gets", "include", "instance_variable_get",
      "instance_variable_set", "lambda", "load", "loop", "module_function", "p", "pp", "print", "printf", "private",
      "private_constant", "proc", "protected", "public", "public_send", "puts", "raise", "rand", "require",
      "require_relative", "respond_to?", "send", "sleep", "sprintf", "srand", "throw", "warn"};
  return names;
}

// Lua's base functions and standard library tables (5.1 to 5.4, with the
// 5.1 names later versions dropped: unpack, loadstring, setfenv, module).
const NameSet& lua_builtins() {
  static const NameSet names = {
      "_G", "assert", "bit32", "collectgarbage", "coroutine", "debug", "dofile", "error", "getfenv",
      "getmetatable", "io", "ipairs", "load", "loadfile", "loadstring", "math", "module", "next", "os",
      "package", "pairs", "pcall", "print", "rawequal", "rawget", "rawlen", "rawset", "require", "select",
      "setfenv", "setmetatable", "string", "table", "tonumber", "tostring", "type", "unpack", "utf8", "xpcall"};
  return names;
}

// Methods of Rust's Option, Result, iterators, slices, Vec, String, str,
// maps, Clone, ToString, Into, fmt and io, which a call on an object of
// unknown type most likely means. Names that crates often give their own
// collections (`push`, `insert`, `get`, `is_empty`, `iter`) are left out.
const NameSet& rust_library_methods() {
  static const NameSet names = {
      "all", "and_then", "any", "as_bytes", "as_deref", "as_mut", "as_mut_slice", "as_ptr", "as_ref",
      "as_slice", "as_str", "borrow", "borrow_mut", "bytes", "char_indices", "chars", "checked_add",
      "checked_mul", "checked_sub", "chunks", "clone", "cloned", "cmp", "collect", "contains_key", "copied",
      "count", "enumerate", "eq", "err", "expect", "expect_err", "extend", "extend_from_slice", "filter",
      "filter_map", "find_map", "flat_map", "flatten", "fold", "for_each", "into_iter", "is_err",
      "is_none", "is_ok", "is_some", "iter_mut", "join", "len", "lines", "lock", "map", "map_err", "map_or", "next",
      "map_or_else", "max_by_key", "min_by_key", "ne", "ok", "ok_or", "ok_or_else", "or_else", "or_insert",
      "or_insert_with", "partial_cmp", "peekable", "pop", "position", "push_str", "rev", "saturating_sub",
      "skip", "sort", "sort_by", "sort_by_key", "sort_unstable", "split_at", "split_whitespace", "splitn",
      "starts_with", "ends_with", "step_by", "sum", "take_while", "to_lowercase", "to_owned", "to_string",
      "to_uppercase", "to_vec", "trim", "trim_end", "trim_start", "truncate", "try_into", "unwrap",
      "unwrap_err", "unwrap_or", "unwrap_or_default", "unwrap_or_else", "windows", "wrapping_add",
      "wrapping_sub", "write_all", "write_fmt", "write_str", "zip"};
  return names;
}

// Methods of Rust's slices, Vec and maps that crates give their own
// collections too: on an object of unknown type the file's own method of
// the name, never another file's, which the name alone would pick.
const NameSet& rust_collection_methods() {
  static const NameSet names = {"iter", "clear"};
  return names;
}

// Methods of Ruby's Object, Kernel, Enumerable, Array, Hash, String and
// numbers, which a call on an object of unknown class most likely means.
const NameSet& ruby_builtin_methods() {
  static const NameSet names = {
      "abs", "all?", "any?", "backtrace", "bytes", "bytesize", "call", "casecmp?", "ceil", "chars", "chomp",
      "class", "clear", "clone", "collect", "compact", "concat", "count", "delete", "delete_prefix",
      "delete_suffix", "detect", "dig", "downcase", "downto", "dup", "each", "each_char", "each_cons",
      "each_key", "each_line", "each_pair", "each_slice", "each_value", "each_with_index", "each_with_object",
      "empty?", "encode", "encoding", "end_with?", "eql?", "equal?", "even?", "fetch", "filter", "filter_map",
      "find", "first", "flat_map", "flatten", "floor", "force_encoding", "freeze", "frozen?", "group_by",
      "gsub", "gsub!", "has_key?", "hash", "include?", "inject", "inspect", "instance_variable_get",
      "instance_variable_set", "intern", "is_a?", "join", "key?", "keys", "kind_of?", "last", "length", "lines",
      "ljust", "map", "map!", "match", "match?", "max", "merge", "merge!", "min", "negative?", "new", "nil?",
      "none?", "odd?", "pack", "partition", "pop", "positive?", "print", "public_send", "push", "puts",
      "reduce", "reject", "respond_to?", "reverse", "reverse_each", "rjust", "round", "scan", "select", "send",
      "set_backtrace", "shift", "size", "slice", "sort", "sort_by", "split", "start_with?", "strip", "sub",
      "succ", "sum", "tap", "then", "times", "to_a", "to_f", "to_h", "to_i", "to_proc", "to_s", "to_str",
      "to_sym", "tr", "uniq", "unpack", "unpack1", "unshift", "upcase", "upto", "values", "values_at", "zero?",
      "zip"};
  return names;
}

// Methods of the C++ standard library's strings, containers, smart
// pointers, atomics and streams.
const NameSet& cpp_builtin_methods() {
  static const NameSet names = {
      "append", "assign", "at", "back", "begin", "c_str", "capacity", "cbegin", "cend", "clear",
      "compare_exchange_strong", "compare_exchange_weak", "contains", "count", "crbegin", "crend", "data",
      "emplace", "emplace_back", "emplace_front", "empty", "end", "ends_with", "erase", "exchange", "fetch_add",
      "fetch_sub", "find", "find_first_not_of", "find_first_of", "find_last_not_of", "find_last_of", "front",
      "get", "has_value", "insert", "insert_or_assign", "length", "load", "lock", "lower_bound", "max_size", "pop",
      "pop_back", "pop_front", "push", "push_back", "push_front", "rbegin", "release", "rend", "reserve",
      "reset", "resize", "rfind", "shrink_to_fit", "size", "starts_with", "store", "str", "substr", "swap",
      "top", "try_emplace", "try_lock", "unlock", "upper_bound", "value", "value_or"};
  return names;
}

// The standard library's Windows- and AIX-only modules (and the nt names
// os and friends import them by) that the standard library imports under
// a platform test beside a POSIX twin.
const NameSet& python_windows_modules() {
  static const NameSet names = {"ntpath", "nt", "nturl2path", "_winapi", "msvcrt", "winreg", "_winreg",
                                "_overlapped", "winsound", "_msi", "_wmi", "asyncio.windows_events",
                                "asyncio.windows_utils", "windows_events", "windows_utils", ".windows_events",
                                ".windows_utils", "_pyio_win", "multiprocessing.popen_spawn_win32",
                                ".popen_spawn_win32", "encodings.mbcs", "mbcs", "encodings.oem", "oem",
                                "ctypes._aix", "._aix", "_aix_support"};
  return names;
}

CallRules python_rules() {
  CallRules rules;
  rules.self_words = {"self", "cls"};
  rules.first_parameter_is_self = true;
  rules.bare_calls = BareCalls::Functions;
  rules.member_calls = MemberCalls::Methods;
  rules.separators = {"."};
  rules.builtins = &python_builtins();
  rules.builtin_methods = &python_builtin_methods();
  rules.other_platform_modules = &python_windows_modules();
  rules.modules_callable = false;
  rules.imports_replace_definitions = true;
  rules.member_calls_need_import = true;
  rules.module_variables_stored = true;
  return rules;
}

CallRules javascript_rules() {
  CallRules rules;
  rules.self_words = {"this"};
  rules.bare_calls = BareCalls::Functions;
  rules.member_calls = MemberCalls::Anything;
  rules.separators = {"?.", "."};
  rules.imports_before_file_names = true;
  rules.last_definition_wins = false;
  rules.properties_hold_functions = true;
  rules.member_calls_need_import = true;
  rules.builtins = &javascript_builtins();
  rules.builtin_methods = &javascript_builtin_methods();
  rules.module_variables_stored = true;
  return rules;
}

CallRules go_rules() {
  CallRules rules;
  rules.bare_calls = BareCalls::Functions;
  rules.member_calls = MemberCalls::Anything;
  rules.separators = {"."};
  rules.builtins = &go_builtins();
  rules.modules_callable = false;
  rules.methods_beside_types = true;
  rules.field_types_stored = true;
  rules.module_variables_stored = true;
  return rules;
}

// Rust keeps the plain name match with the file's own evidence, read by
// the linker's Rust rules; a method of the standard library called on an
// object of unknown type is no call of the project.
CallRules rust_rules() {
  CallRules rules;
  rules.builtin_methods = &rust_library_methods();
  rules.collection_methods = &rust_collection_methods();
  // (Calls of other files reach values through a struct's or a variant's
  // fields: `HirKind::Class(cls) => cls.negate()`.)
  rules.field_types_stored = true;
  return rules;
}

CallRules java_rules() {
  CallRules rules;
  rules.self_words = {"this"};
  rules.bare_calls = BareCalls::OwnClassFirst;
  rules.member_calls = MemberCalls::Methods;
  rules.separators = {"."};
  rules.constructor_prefix = "new ";
  rules.builtins = &java_builtins();
  rules.builtin_methods = &java_builtin_methods();
  rules.typed_declarations = true;
  rules.overloads_by_arity = true;
  rules.declared_types_decide = true;
  // (Calls of other files reach objects through fields a base declares:
  // a test fixture's `protected OptionParser parser`.)
  rules.field_types_stored = true;
  return rules;
}

// C#: `this.M()` and a bare `M()` are the caller's own class's first;
// parameters, locals, fields and properties say by their declared type
// whose method a call on them runs (`var r = new Reader()` too), and a
// declared type the project does not hold (`Stream s`, `int n`) runs none
// of the project's same-named methods.
CallRules csharp_rules() {
  CallRules rules;
  rules.self_words = {"this"};
  rules.bare_calls = BareCalls::OwnClassFirst;
  rules.member_calls = MemberCalls::Methods;
  rules.separators = {"."};
  rules.constructor_prefix = "new ";
  rules.builtins = &csharp_builtins();
  rules.typed_declarations = true;
  // Overloads are told apart by how many arguments a call passes, defaults
  // and a `params` array weighed as C# does.
  rules.overloads_by_arity = true;
  rules.declared_types_decide = true;
  rules.member_name_decides_when_unique = true;
  // (Calls of other files reach objects through a class's fields and
  // properties: `this.Configs.Add(c)` of a base's `ConfigCollection
  // Configs { get; }`, `tablesHeap.AssemblyTable.Add(row)`.)
  rules.field_types_stored = true;
  return rules;
}

// Ruby: a call on an object of unknown class that names a core method
// (`list.each`, `name.to_s`) is the core class's, never a same-named method
// of some project class; one that names a method of the project links by
// the name only where one other file holds a method of it (`gem.version`
// of RubyGems, whose gem-metadata, dependency and name-tuple classes each
// have one, was the wrong class's more often than the right one's). A bare
// call goes to its class's hierarchy first, then keeps its match by name:
// a module's methods call what the classes that include it define, which
// no hierarchy of the module shows.
CallRules ruby_rules() {
  CallRules rules;
  rules.self_words = {"self"};
  rules.member_calls = MemberCalls::Methods;
  rules.separators = {"::", "."};
  rules.constructor_prefix = "new ";
  rules.builtins = &ruby_builtins();
  rules.builtin_methods = &ruby_builtin_methods();
  rules.member_name_decides_when_unique = true;
  return rules;
}

// PHP: `$this->m()`, `self::m()` and `static::m()` call the caller's own
// class (`->` and `?->` join an object to its method, `::` a class to its
// static one). PHP has no implicit `$this`: a bare `f()` is a function,
// never a method of the caller's class. A call on an object the file does
// not type (`$output->write()`) is linked by its name only where the
// project holds one method of that name: of several (`write` of each
// output class) a guess is as often wrong as right.
CallRules php_rules() {
  CallRules rules;
  rules.self_words = {"$this", "self", "static"};
  rules.bare_calls = BareCalls::Functions;
  rules.member_calls = MemberCalls::Methods;
  rules.separators = {"::", "?->", "->"};
  rules.constructor_prefix = "new ";
  rules.member_name_decides_when_unique = true;
  // `OutputInterface $output`: the parameter's declared class says whose
  // `$output->write()` runs; a class the project does not hold (another
  // package's `ContainerBuilder $container`) runs none of its methods.
  rules.typed_declarations = true;
  rules.declared_types_decide = true;
  return rules;
}

// Lua: `self:m()` and `self.m()` call the caller's own table; a call of
// the standard library (`os.exit`, `string.format`, a bare `error`) runs
// none of the project's functions, whatever names they share, unless the
// file defines that name itself. A call through a table the file does not
// define (`pretty.write()` of a required module) links by name only where
// one function of the project has the name.
CallRules lua_rules() {
  CallRules rules;
  rules.self_words = {"self"};
  rules.separators = {":", "."};
  rules.builtins = &lua_builtins();
  rules.member_name_decides_when_unique = true;
  return rules;
}

CallRules c_rules() {
  CallRules rules;
  rules.member_calls = MemberCalls::Nothing;
  rules.separators = {"->", "."};
  rules.builtin_prefixes = {"__builtin_"};
  return rules;
}

CallRules cpp_rules() {
  CallRules rules;
  rules.self_words = {"this"};
  rules.bare_calls = BareCalls::OwnClassFirst;
  // A method written in a struct's body is a FUNCTION of the file (the
  // walker gives struct bodies no scope): `obj.m()` may end at either.
  rules.member_calls = MemberCalls::Anything;
  rules.separators = {"::", "->", "."};
  rules.builtin_prefixes = {"std::", "::std::", "__builtin_"};
  rules.global_scope_prefix = true;
  rules.builtin_methods = &cpp_builtin_methods();
  rules.typed_declarations = true;
  rules.fields_with_classes = true;
  rules.field_types_stored = true;
  rules.declared_types_decide = true;
  rules.overloads_by_arity = true;
  return rules;
}

bool identifier_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

// The last separator of `text` and its length (npos when none).
std::pair<std::size_t, std::size_t> last_separator(std::string_view text, const CallRules& rules) {
  std::size_t best = std::string_view::npos, length = 0;
  for (std::string_view separator : rules.separators) {
    std::size_t at = text.rfind(separator);
    if (at == std::string_view::npos) continue;
    if (best == std::string_view::npos || at > best || (at == best && separator.size() > length)) {
      best = at;
      length = separator.size();
    }
  }
  // `a?.b` also holds a "." right after the "?", PHP's `$a?->b` a "->"
  // after it: a longer separator ending where the found one ends wins.
  if (best == std::string_view::npos) return {best, length};
  const std::size_t end = best + length;
  if (best > 0 && length == 1 && text[best] == '.' && text[best - 1] == '?') return {best - 1, 2};
  for (std::string_view separator : rules.separators)
    if (separator.size() > length && end >= separator.size() &&
        text.substr(end - separator.size(), separator.size()) == separator) {
      best = end - separator.size();
      length = separator.size();
    }
  return {best, length};
}

// The first separator of `text` and its length.
std::pair<std::size_t, std::size_t> first_separator(std::string_view text, const CallRules& rules) {
  std::size_t best = std::string_view::npos, length = 0;
  for (std::string_view separator : rules.separators) {
    std::size_t at = text.find(separator);
    if (at != std::string_view::npos && (best == std::string_view::npos || at < best)) {
      best = at;
      length = separator.size();
    }
  }
  return {best, length};
}

}  // namespace

const CallRules& call_rules(Language language) {
  static const CallRules python = python_rules();
  static const CallRules javascript = javascript_rules();
  static const CallRules go = go_rules();
  static const CallRules java = java_rules();
  static const CallRules c = c_rules();
  static const CallRules cpp = cpp_rules();
  static const CallRules ruby = ruby_rules();
  static const CallRules rust = rust_rules();
  static const CallRules php = php_rules();
  static const CallRules lua = lua_rules();
  static const CallRules csharp = csharp_rules();
  static const CallRules other;
  switch (language) {
    case Language::Python: return python;
    case Language::JavaScript: case Language::TypeScript: case Language::Tsx: return javascript;
    case Language::Go: return go;
    case Language::Java: return java;
    case Language::C: return c;
    case Language::Cpp: return cpp;
    case Language::Ruby: return ruby;
    case Language::Rust: return rust;
    case Language::Php: return php;
    case Language::Lua: return lua;
    case Language::CSharp: return csharp;
    default: return other;
  }
}

bool binds_over_definition(const CallRules& rules, const ImportBinding& binding, std::string_view name,
                           std::string_view file) {
  if (!rules.imports_replace_definitions || binding.local != name) return false;
  // `import m` binds a module, `from m import *` no name we can tell.
  if (member_of(binding).empty()) return false;
  // An import of the name from the file's own module binds that very
  // definition (Rich's modules end with `from rich.table import Table as
  // Table` in their `__main__` block): followed as a replacement, it led
  // back to the file and the name reached nothing. Told here for a
  // relative import, which names its file exactly; an absolute one may
  // name another module of that file name (tornado/platform/asyncio.py's
  // `from asyncio import ...`), which the resolver tells by the packages.
  if (binding.module.starts_with('.') && in_module(module_paths(language_of_path(file), binding.module, file), file))
    return false;
  return rules.other_platform_modules == nullptr || !rules.other_platform_modules->contains(binding.module);
}

Language language_of_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return remembered_script_language(path);
  return language_from_extension(name.substr(dot + 1));
}

bool is_c_header_path(std::string_view path) {
  // (A header's template bodies, included at its end, are a header too.)
  for (std::string_view extension : {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".tcc"})
    if (path.ends_with(extension)) return true;
  return false;
}

std::string_view short_callee_name(std::string_view name) {
  if (name.starts_with("new ")) {
    name.remove_prefix(4);
    // PHP's `new Psr7\Request` and `new \App\Request` make the class
    // Request: its namespace is evidence the linker keeps beside the name.
    // (A function called by its namespace, `\strlen()`, keeps its path:
    // the language's own function of the name is no project function.)
    if (auto at = name.rfind('\\'); at != std::string_view::npos) name.remove_prefix(at + 1);
  }
  if (name.ends_with('>'))
    if (std::size_t open = name.find('<'); open != std::string_view::npos && open > 0) name = name.substr(0, open);
  // A C++ `p->get` and PHP's `$x->get` call get.
  if (auto at = name.rfind("->"); at != std::string_view::npos) name.remove_prefix(at + 2);
  if (auto at = name.rfind("::"); at != std::string_view::npos) name.remove_prefix(at + 2);
  if (auto at = name.rfind('.'); at != std::string_view::npos) name.remove_prefix(at + 1);
  return name;
}

std::string_view php_declared_class(std::string_view type) {
  static const NameSet kLanguageTypes{"string", "int", "float", "bool", "array", "callable", "iterable", "object",
                                      "mixed", "void", "null", "false", "true", "never", "self", "static", "parent"};
  auto trimmed = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '?' || text.front() == '(')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == ')')) text.remove_suffix(1);
    return text;
  };
  if (type.find('&') != std::string_view::npos) return {};
  std::string_view found;
  for (std::size_t start = 0; start <= type.size();) {
    std::size_t bar = type.find('|', start);
    std::string_view part = trimmed(type.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (std::size_t slash = part.rfind('\\'); slash != std::string_view::npos) part.remove_prefix(slash + 1);
    // (The language's type names are ASCII words, written in any case.)
    std::string lower(part);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != "null" && lower != "false") {
      if (!found.empty() || part.empty() || kLanguageTypes.contains(lower)) return {};
      found = part;
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return found;
}

namespace {

// (PHP's class and namespace names are the same in any case.)
bool same_php_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Calls `each(local, full)` for every class name a file's `use`
// declarations bring in (`use A\B\Git as GitUtil;`: "GitUtil", "A\B\Git";
// `use A\{B, C as D};`: "B", "A\B" and "D", "A\C"), in the order written;
// stops when `each` returns true.
template <typename Each>
void php_each_use(const std::vector<std::string>& imports, Each each) {
  for (std::string_view text : imports) {
    text = base::trim(text);
    if (!text.starts_with("use ")) continue;
    text = base::trim(text.substr(4));
    if (text.ends_with(';')) text = base::trim(text.substr(0, text.size() - 1));
    // (`use function f as g;` and `use const` name no class.)
    if (text.starts_with("function ") || text.starts_with("const ")) continue;
    std::string_view group_prefix;
    if (const std::size_t open = text.find('{'); open != std::string_view::npos) {
      group_prefix = base::trim(text.substr(0, open));
      const std::size_t close = text.rfind('}');
      text = text.substr(open + 1, close == std::string_view::npos || close < open ? std::string_view::npos : close - open - 1);
    }
    for (std::string_view item : base::split_outside_brackets(text, ',')) {
      item = base::trim(item);
      std::size_t as = std::string_view::npos;
      for (std::size_t at = 0; (at = item.find("as", at)) != std::string_view::npos; ++at)
        if (at > 0 && std::isspace(static_cast<unsigned char>(item[at - 1])) && at + 2 < item.size() &&
            std::isspace(static_cast<unsigned char>(item[at + 2])))
          as = at;
      std::string_view original = base::trim(item.substr(0, as));
      if (original.starts_with('\\')) original.remove_prefix(1);
      if (original.empty()) continue;
      std::string_view local = original;
      if (as != std::string_view::npos) local = base::trim(item.substr(as + 2));
      else if (const std::size_t slash = original.rfind('\\'); slash != std::string_view::npos)
        local = original.substr(slash + 1);
      std::string full(group_prefix);
      if (!full.empty() && !full.ends_with('\\')) full += '\\';
      if (full.starts_with('\\')) full.erase(0, 1);
      full += original;
      if (each(local, std::string_view(full), as != std::string_view::npos)) return;
    }
  }
}

}  // namespace

std::string_view php_imported_class(std::string_view cls, const std::vector<std::string>& imports) {
  if (cls.empty()) return cls;
  std::string_view found = cls;
  php_each_use(imports, [&](std::string_view local, std::string_view full, bool aliased) {
    if (!aliased || !same_php_name(local, cls)) return false;
    // (The alias's class by its last name: a view into the file's text.)
    const std::size_t slash = full.rfind('\\');
    const std::string_view last = slash == std::string_view::npos ? full : full.substr(slash + 1);
    for (std::string_view text : imports)
      if (const std::size_t at = text.find(last); at != std::string_view::npos && !last.empty()) {
        found = text.substr(at, last.size());
        return true;
      }
    return false;
  });
  return found;
}

std::string php_aliased_namespace(std::string_view cls, const std::vector<std::string>& imports) {
  std::string space;
  int aliased_so = 0;
  bool named_so = false;
  php_each_use(imports, [&](std::string_view local, std::string_view full, bool aliased) {
    const std::size_t slash = full.rfind('\\');
    const std::string_view last = slash == std::string_view::npos ? full : full.substr(slash + 1);
    if (!same_php_name(last, cls)) return false;
    if (!aliased || same_php_name(local, cls)) {
      named_so = true;
      return true;
    }
    ++aliased_so;
    space = slash == std::string_view::npos ? std::string() : std::string(full.substr(0, slash));
    return false;
  });
  return named_so || aliased_so != 1 ? std::string() : space;
}

std::string php_file_namespace(const std::vector<std::string>& imports) {
  for (std::string_view text : imports) {
    text = base::trim(text);
    if (!text.starts_with("namespace ")) continue;
    text = base::trim(text.substr(10));
    std::size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '\\' || static_cast<unsigned char>(text[end]) >= 0x80))
      ++end;
    std::string_view name = text.substr(0, end);
    if (name.starts_with('\\')) name.remove_prefix(1);
    return std::string(name);
  }
  return {};
}

std::string php_full_class_name(std::string_view written, const std::vector<std::string>& imports) {
  if (written.starts_with('\\')) return std::string(written.substr(1));
  const std::size_t slash = written.find('\\');
  const std::string_view first = written.substr(0, slash);
  std::string full;
  php_each_use(imports, [&](std::string_view local, std::string_view imported, bool) {
    if (!same_php_name(local, first)) return false;
    full = std::string(imported);
    if (slash != std::string_view::npos) full += written.substr(slash);
    return true;
  });
  if (!full.empty()) return full;
  std::string space = php_file_namespace(imports);
  return space.empty() ? std::string(written) : space + "\\" + std::string(written);
}

std::optional<std::string_view> php_signature_return_type(std::string_view signature) {
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '"' || c == '\'') {
      for (++i; i < signature.size() && signature[i] != c; ++i)
        if (signature[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && --depth == 0) {
      std::string_view rest = base::trim(signature.substr(i + 1));
      if (!rest.starts_with(':')) return std::nullopt;
      rest = base::trim(rest.substr(1));
      if (rest.empty()) return std::nullopt;
      return rest;
    }
  }
  return std::nullopt;
}

bool declares_const_object(std::string_view type) {
  auto rest = [](std::string_view text) {
    text = base::trim(text);
    while (text.ends_with('&')) text = base::trim(text.substr(0, text.size() - 1));
    return text;
  };
  type = rest(type);
  if (type.starts_with("const ")) return true;
  // `T* const p` is a const pointer to a mutable object; `T const* p` and
  // `T const& r` are what `const T*` and `const T&` are.
  if (type.ends_with(" const")) return !rest(type.substr(0, type.size() - 6)).ends_with('*');
  if (type.ends_with('*')) return rest(type.substr(0, type.size() - 1)).ends_with(" const");
  return false;
}

bool parameter_declared_const(std::string_view signature, std::string_view name) {
  const std::size_t open = signature.find('(');
  const std::size_t close = signature.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return false;
  for (std::string_view piece : base::split_outside_brackets(signature.substr(open + 1, close - open - 1), ',')) {
    piece = base::trim(base::split_outside_brackets(piece, '=').front());
    if (!piece.ends_with(name)) continue;
    const std::string_view type = piece.substr(0, piece.size() - name.size());
    const char before = type.empty() ? ' ' : type.back();
    if (!(before == ' ' || before == '*' || before == '&')) continue;
    return declares_const_object(type);
  }
  return false;
}

std::string_view declared_class(std::string_view type, bool arrow, bool* standard) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  bool pointer = false;
  for (bool changed = true; changed;) {
    changed = false;
    while (!type.empty() && blank(type.front())) type.remove_prefix(1);
    while (!type.empty() && (blank(type.back()) || type.back() == '&' || type.back() == '*')) {
      pointer = pointer || type.back() == '*';
      type.remove_suffix(1);
      changed = true;
    }
    for (std::string_view word : {"const ", "volatile ", "struct ", "class ", "typename ", "static ", "constexpr "})
      if (type.starts_with(word)) {
        type.remove_prefix(word.size());
        changed = true;
      }
    if (type.ends_with(" const")) {
      type.remove_suffix(6);
      changed = true;
    }
  }
  std::size_t open = type.find('<');
  // (`Table <Row> rows`: a blank before the arguments is no part of the name.)
  std::string_view head = open == std::string_view::npos ? type : base::trim(type.substr(0, open));
  // A member type of a template's instance (`ExternalStringHashMap<Node*>::
  // Type`, `SkipList<K, C>::Iterator`) is that nested type, not the
  // template: what it is lies in the template's body.
  if (open != std::string_view::npos && !head.starts_with("std::") && !head.starts_with("::std::")) {
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < type.size() && close == std::string_view::npos; ++i) {
      if (type[i] == '<') ++depth;
      else if (type[i] == '>' && --depth == 0) close = i;
    }
    if (close != std::string_view::npos && type.substr(close + 1).starts_with("::"))
      return declared_class(type.substr(close + 3), arrow, standard);
  }
  if (arrow && !pointer && open != std::string_view::npos && type.ends_with('>')) {
    std::string_view inner = type.substr(open + 1, type.size() - open - 2);
    int depth = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '<' || inner[i] == '(') ++depth;
      else if (inner[i] == '>' || inner[i] == ')') --depth;
      else if (inner[i] == ',' && depth == 0) {
        inner = inner.substr(0, i);
        break;
      }
    }
    return declared_class(inner, false, standard);
  }
  if (head.starts_with("std::") || head.starts_with("::std::")) {
    if (standard) *standard = true;
    return {};
  }
  if (std::size_t at = head.rfind("::"); at != std::string_view::npos) head = head.substr(at + 2);
  if (head.empty() || head == "auto" || !is_identifier(head) || (head.front() >= '0' && head.front() <= '9')) return {};
  return head;
}

std::string_view std_function_result(std::string_view type) {
  type = base::trim(type);
  for (std::string_view word : {"const ", "mutable ", "static "})
    if (type.starts_with(word)) type = base::trim(type.substr(word.size()));
  while (!type.empty() && (type.back() == '&' || type.back() == ' ')) type.remove_suffix(1);
  if (type.starts_with("::")) type.remove_prefix(2);
  if (!type.starts_with("std::function") || !type.ends_with('>')) return {};
  const std::size_t open = type.find('<');
  if (open == std::string_view::npos || base::trim(type.substr(0, open)) != "std::function") return {};
  const std::string_view inner = type.substr(open + 1, type.size() - open - 2);
  // The result ends at the parameter list's parenthesis outside any
  // template argument of its own (`std::expected<T, E>(const P&)`).
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') ++depth;
    else if (inner[i] == '>') --depth;
    else if (inner[i] == '(' && depth == 0) {
      const std::string_view result = base::trim(inner.substr(0, i));
      return result == "void" ? std::string_view() : result;
    }
  }
  return {};
}

namespace {

bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A written container type without what says nothing of what it holds:
// the leading `words` (qualifiers, keywords), a reference, a trailing
// `const` and blanks, however they are mixed.
std::string_view bare_container(std::string_view container, std::initializer_list<std::string_view> words) {
  container = base::trim(container);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::string_view word : words)
      if (container.starts_with(word)) {
        container = base::trim(container.substr(word.size()));
        changed = true;
      }
    while (!container.empty() && (container.back() == '&' || blank_byte(container.back()))) {
      container.remove_suffix(1);
      changed = true;
    }
    if (container.ends_with(" const")) {
      container.remove_suffix(6);
      changed = true;
    }
  }
  return container;
}


// Where the bracketed group opening at `open` ("<", "[" or "(") closes, or
// npos when it runs to the end.
std::size_t group_end(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '[' || c == '(') ++depth;
    else if ((c == '>' || c == ']' || c == ')') && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The type after `->` of a head written `auto name(...) -> Type`, from
// `after_name` on: the parameter list (matched by its parentheses alone,
// `->` being no bracket), then the arrow; trailing `override`, `final`
// and `= 0` are no part of the type. "" without an arrow.
std::string_view trailing_return_type(std::string_view signature, std::size_t after_name) {
  std::size_t open = signature.find('(', after_name);
  if (open == std::string_view::npos) return {};
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = open; i < signature.size(); ++i) {
    if (signature[i] == '(') ++depth;
    if (signature[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return {};
  const std::size_t arrow = signature.find("->", close);
  if (arrow == std::string_view::npos) return {};
  std::string_view type = base::trim(signature.substr(arrow + 2));
  for (bool changed = true; changed;) {
    changed = false;
    for (std::string_view word : {"override", "final"})
      if (type.ends_with(word) && type.size() > word.size() && blank_byte(type[type.size() - word.size() - 1])) {
        type = base::trim(type.substr(0, type.size() - word.size()));
        changed = true;
      }
    if (type.ends_with("= 0") || type.ends_with("=0")) {
      type = base::trim(type.substr(0, type.rfind('=')));
      changed = true;
    }
  }
  if (type.empty() || type == "void" || type.starts_with("decltype")) return {};
  return type;
}

}  // namespace

std::string_view declared_return_type(std::string_view signature, std::string_view name) {
  if (name.empty()) return {};
  signature = without_unnamed_namespace_mark(signature);
  // The name where it is declared: outside any bracket, followed by its
  // parameter list (a parameter may bear the function's name).
  std::size_t at = std::string_view::npos;
  int depth = 0;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '<' || c == '[' || c == '(') ++depth;
    else if (c == '>' || c == ']' || c == ')') --depth;
    if (depth != 0 || !signature.substr(i).starts_with(name)) continue;
    std::size_t after = i + name.size();
    while (after < signature.size() && blank_byte(signature[after])) ++after;
    const bool starts_word = i == 0 || !identifier_byte(static_cast<unsigned char>(signature[i - 1]));
    if (starts_word && after < signature.size() && signature[after] == '(') {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) return {};
  std::string_view head = base::trim(signature.substr(0, at));
  // `Result<T> Store::open(`: the class the name is qualified with is no
  // part of the type.
  while (head.ends_with("::")) {
    head.remove_suffix(2);
    while (!head.empty() && identifier_byte(static_cast<unsigned char>(head.back()))) head.remove_suffix(1);
    head = base::trim(head);
  }
  for (bool changed = true; changed && !head.empty();) {
    changed = false;
    if (head.starts_with("template") && base::trim(head.substr(8)).starts_with('<')) {
      const std::size_t close = group_end(head, head.find('<'));
      if (close == std::string_view::npos) return {};
      head = base::trim(head.substr(close + 1));
      changed = true;
      continue;
    }
    if (head.starts_with("[[")) {
      const std::size_t close = group_end(head, 0);
      if (close == std::string_view::npos) return {};
      head = base::trim(head.substr(close + 1));
      changed = true;
      continue;
    }
    for (std::string_view word : {"static", "inline", "virtual", "constexpr", "consteval", "explicit", "extern",
                                  "friend", "__inline", "__always_inline"})
      if (head.starts_with(word) &&
          (head.size() == word.size() || blank_byte(head[word.size()]))) {
        head = base::trim(head.substr(word.size()));
        changed = true;
      }
  }
  if (head == "auto") return trailing_return_type(signature, at + name.size());
  if (head.empty() || head == "void" || head.ends_with('~')) return {};
  return head;
}

std::string_view element_type(std::string_view container) {
  container = bare_container(container, {"const ", "volatile ", "typename "});
  if (container.ends_with('*')) return base::trim(container.substr(0, container.size() - 1));
  const std::size_t open = container.find('<');
  if (open == std::string_view::npos || !container.ends_with('>')) return {};
  // (`std::vector <Task>`: some projects write a blank before the
  // arguments.)
  std::string_view head = base::trim(container.substr(0, open));
  if (head.starts_with("::")) head.remove_prefix(2);
  static const std::unordered_set<std::string_view> sequences = {
      "std::vector", "std::list", "std::deque", "std::set", "std::unordered_set", "std::multiset",
      "std::unordered_multiset", "std::span", "std::array", "std::initializer_list", "std::forward_list"};
  if (!sequences.contains(head)) return {};
  std::string_view inner = container.substr(open + 1, container.size() - open - 2);
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<' || inner[i] == '(') ++depth;
    else if (inner[i] == '>' || inner[i] == ')') --depth;
    else if (inner[i] == ',' && depth == 0) return base::trim(inner.substr(0, i));
  }
  return base::trim(inner);
}

std::string_view indexed_element_type(std::string_view container) {
  container = bare_container(container, {"const ", "volatile ", "typename ", "struct ", "class "});
  if (container.ends_with('*')) return base::trim(container.substr(0, container.size() - 1));
  const std::size_t open = container.find('<');
  if (open == std::string_view::npos || !container.ends_with('>')) return {};
  std::string_view head = base::trim(container.substr(0, open));
  if (head.starts_with("::")) head.remove_prefix(2);
  // The arguments at the top level of the list.
  std::vector<std::string_view> arguments;
  const std::string_view inner = container.substr(open + 1, container.size() - open - 2);
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
      arguments.push_back(base::trim(inner.substr(from, i - from)));
      from = i + 1;
    } else if (inner[i] == '<' || inner[i] == '(') {
      ++depth;
    } else if (inner[i] == '>' || inner[i] == ')') {
      --depth;
    }
  }
  if (head.starts_with("std::")) {
    if (head == "std::vector" || head == "std::deque" || head == "std::array" || head == "std::span")
      return arguments.front();
    if ((head == "std::map" || head == "std::unordered_map") && arguments.size() >= 2) return arguments[1];
    return {};
  }
  if (arguments.size() != 1 || arguments.front().empty() || !is_identifier(head.substr(head.rfind(':') + 1)))
    return {};
  return arguments.front();
}

std::string alias_signature(std::string_view alias, std::string_view target) {
  return std::string(alias) + " = " + std::string(target);
}

std::string_view alias_target(std::string_view name, std::string_view signature) {
  if (signature.size() <= name.size() + 3 || !signature.starts_with(name) ||
      signature.substr(name.size(), 3) != " = ")
    return {};
  std::string_view target = signature.substr(name.size() + 3);
  return is_identifier(target) ? target : std::string_view();
}

std::string go_receiver_type(std::string_view signature) {
  signature = go_declaration(signature);
  if (!signature.starts_with("func")) return {};
  std::size_t open = signature.find_first_not_of(" \t", 4);
  // A function's name comes before its parameters: no receiver.
  if (open == std::string_view::npos || signature[open] != '(') return {};
  std::size_t close = open == std::string_view::npos ? open : signature.find(')', open);
  if (close == std::string_view::npos) return {};
  std::string_view inside = signature.substr(open + 1, close - open - 1);
  if (std::size_t bracket = inside.find('['); bracket != std::string_view::npos) inside = inside.substr(0, bracket);
  std::size_t start = inside.find_last_of(" *");
  std::string_view type = start == std::string_view::npos ? inside : inside.substr(start + 1);
  return is_identifier(type) ? std::string(type) : std::string();
}

namespace {

// The index just past the bracket group opening at `at` ("(" or "[").
std::size_t past_group(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '(' || text[i] == '[') ++depth;
    else if ((text[i] == ')' || text[i] == ']') && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

namespace {

// The end (one past) of the bracketed text opening at `open` (a "(" or
// "["), quoted text and nested brackets read over; npos when it does not
// close. `colon`, when given, is set when a ":" stands at the first depth
// (a slice expression `xs[1:]`, no element).
std::size_t bracket_end(std::string_view text, std::size_t open, bool* colon = nullptr) {
  const char opening = text[open];
  const char closing = opening == '(' ? ')' : opening == '{' ? '}' : ']';
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\' && c != '`') ++i;
      if (i >= text.size()) return std::string_view::npos;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return c == closing ? i + 1 : std::string_view::npos;
    } else if (c == ':' && depth == 1 && colon != nullptr) {
      *colon = true;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view java_class_name(std::string_view type) {
  type = base::trim(type.substr(0, type.find('<')));
  if (type.find('[') != std::string_view::npos) return {};
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type = type.substr(dot + 1);
  return is_identifier(type) ? type : std::string_view();
}

std::string java_platform_result_chain(std::string_view cls, std::string_view methods) {
  struct Result {
    std::string_view cls, method, type;
  };
  // (Of java.util's dates and java.io's files, System's clocks and
  // java.lang's own: each a family of overloads in the libraries that
  // take them, `format(Date, ..)` beside `format(long, ..)` and
  // `format(Calendar, ..)`.)
  static constexpr Result kResults[] = {
      {"Calendar", "getTime", "Date"},          {"Calendar", "getTimeInMillis", "long"},
      {"Calendar", "getTimeZone", "TimeZone"},  {"Calendar", "getInstance", "Calendar"},
      {"GregorianCalendar", "getTime", "Date"}, {"GregorianCalendar", "getTimeInMillis", "long"},
      {"Date", "getTime", "long"},              {"Date", "toInstant", "Instant"},
      {"System", "currentTimeMillis", "long"},  {"System", "nanoTime", "long"},
      {"TimeZone", "getDefault", "TimeZone"},   {"Locale", "getDefault", "Locale"},
      {"File", "getName", "String"},            {"File", "getPath", "String"},
      {"File", "getAbsolutePath", "String"},    {"File", "getParentFile", "File"},
      {"File", "getAbsoluteFile", "File"},      {"File", "toPath", "Path"},
      {"File", "length", "long"},               {"File", "lastModified", "long"},
      {"Path", "toFile", "File"},               {"Thread", "currentThread", "Thread"},
      {"Thread", "getName", "String"},          {"Class", "getName", "String"},
      {"Class", "getSimpleName", "String"},     {"String", "toCharArray", "char[]"},
      {"String", "getBytes", "byte[]"},         {"StringBuilder", "toString", "String"},
      {"StringBuffer", "toString", "String"},
  };
  std::string current(cls);
  for (std::string_view step : base::split_outside_brackets(methods, '.')) {
    // (A step as the walker writes a chain, `getTime:0`: of no argument.)
    if (step.ends_with("()")) step.remove_suffix(2);
    else if (step.ends_with(":0")) step.remove_suffix(2);
    if (!is_identifier(step)) return {};
    const auto found = std::ranges::find_if(kResults, [&](const Result& r) { return r.cls == current && r.method == step; });
    if (found == std::end(kResults)) return {};
    current = found->type;
  }
  return methods.empty() ? std::string() : current;
}

std::string java_member_class_path(std::string_view type) {
  type = base::trim(type.substr(0, type.find('<')));
  if (java_class_name(type).empty()) return {};
  while (!type.empty() && !(type.front() >= 'A' && type.front() <= 'Z')) {
    const std::size_t dot = type.find('.');
    if (dot == std::string_view::npos) return {};
    type.remove_prefix(dot + 1);
  }
  if (type.find('.') == std::string_view::npos) return {};
  for (std::string_view part : base::split_outside_brackets(type, '.'))
    if (!is_identifier(part)) return {};
  return std::string(type);
}

bool is_go_keyword(std::string_view word) {
  static constexpr std::string_view kKeywords[] = {
      "break", "case",   "chan",   "const", "continue", "default", "defer",     "else",  "fallthrough",
      "for",   "func",   "go",     "goto",  "if",       "import",  "interface", "map",   "package",
      "range", "return", "select", "struct", "switch",  "type",    "var"};
  return std::ranges::find(kKeywords, word) != std::end(kKeywords);
}

bool go_type_arguments(std::string_view inside) {
  inside = base::trim(inside);
  if (inside.empty()) return false;
  for (std::string_view part : base::split_outside_brackets(inside, ',')) {
    part = base::trim(part);
    // (`[]T`, `*T` and `map[K]V` are types only; an index is none of them.)
    if (part.starts_with('*') || part.starts_with("[]") || part.starts_with("map[")) continue;
    const std::size_t dot = part.find('.');
    const std::string_view name = dot == std::string_view::npos ? part : part.substr(dot + 1);
    if (dot != std::string_view::npos && !is_identifier(part.substr(0, dot))) return false;
    if (!is_identifier(name)) return false;
    // A type is named in capitals or is the language's; an index is most
    // often a lower-case local (`handlers[kind]`).
    if (!(name.front() >= 'A' && name.front() <= 'Z') && !go_builtins().contains(std::string(name))) return false;
  }
  return true;
}

std::string go_call_chain(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '(' && out.ends_with('.')) {
      // `c.(*Text).Segment`, `rr.(*RFC3597).fromRFC3597()`: the asserted
      // type alone says what the chain holds from here, kept as the
      // conversion `Text()` (a type of another package `pkg.T()`).
      const std::size_t end = bracket_end(text, i);
      if (end == std::string_view::npos) return {};
      std::string_view asserted = base::trim(text.substr(i + 1, end - i - 2));
      if (asserted.starts_with('*')) asserted = base::trim(asserted.substr(1));
      const std::size_t dot = asserted.find('.');
      if (!is_identifier(asserted.substr(0, dot)) ||
          (dot != std::string_view::npos && !is_identifier(asserted.substr(dot + 1))) || asserted == "type")
        return {};
      out = std::string(asserted) + "()";
      i = end;
    } else if (text[i] == '(') {
      // `(*p).Close()`: the value a pointer points at has the pointer's
      // methods; only at the chain's start (`x.(T)` asserts a type).
      if (!out.empty()) return {};
      const std::size_t end = bracket_end(text, i);
      if (end == std::string_view::npos) return {};
      std::string_view inner = base::trim(text.substr(i + 1, end - i - 2));
      if (inner.starts_with('*') || inner.starts_with('&')) inner = base::trim(inner.substr(1));
      std::string chain = go_call_chain(inner);
      if (chain.empty()) return {};
      out += chain;
      i = end;
    } else {
      std::size_t start = i;
      while (i < text.size() && identifier_byte(static_cast<unsigned char>(text[i]))) ++i;
      if (i == start || !is_identifier(text.substr(start, i - start))) return {};
      out += text.substr(start, i - start);
      if (i < text.size() && text[i] == '(') {
        // The arguments go, quoted text and nested calls with them.
        const std::size_t end = bracket_end(text, i);
        if (end == std::string_view::npos) return {};
        i = end;
        out += "()";
      } else if (i < text.size() && text[i] == '{' && std::ranges::count(out, '.') <= 1 &&
                 out.find('(') == std::string::npos) {
        // `serverHandler{srv}.ServeHTTP`, `net.IP{..}.String()`: a
        // composite literal is of the type it names, kept as the
        // conversion `serverHandler()` (`net.IP()`).
        const std::size_t end = bracket_end(text, i);
        if (end == std::string_view::npos) return {};
        i = end;
        out += "()";
      }
    }
    // `pools[i].Get()`, `m[k].Close()`: an element of what the chain gives
    // so far (a slice's, array's or map's), the hop a range loop's value
    // takes too. A slice of it (`xs[1:]`) is no element, and an element
    // called, or a generic function's instance (`F[int]()`), is no chain.
    while (i < text.size() && text[i] == '[') {
      bool colon = false;
      const std::size_t end = bracket_end(text, i, &colon);
      if (end == std::string_view::npos || colon) return {};
      // `NewList[Item]()`, `First[pkg.Item](xs)`: a generic function's
      // instance called is a call of that function.
      if (end < text.size() && text[end] == '(' && !out.ends_with("()") &&
          go_type_arguments(text.substr(i + 1, end - i - 2))) {
        const std::size_t close = bracket_end(text, end);
        if (close == std::string_view::npos) return {};
        out += "()";
        i = close;
        continue;
      }
      // `List[int]{}.Len()`, `set.Set[T]{}.Add`: a composite literal of a
      // generic type's instance is of that type, as `serverHandler{..}` is.
      if (end < text.size() && text[end] == '{' && std::ranges::count(out, '.') <= 1 &&
          out.find('(') == std::string::npos && go_type_arguments(text.substr(i + 1, end - i - 2))) {
        const std::size_t close = bracket_end(text, end);
        if (close == std::string_view::npos) return {};
        out += "()";
        i = close;
        continue;
      }
      out += '.';
      out += go_element_hop();
      i = end;
    }
    if (i == text.size()) break;
    if (text[i] != '.') return {};
    out += '.';
    ++i;
    // A chain written a call a line (`NewList().\n\t\tSetTitle(t).\n\t\t
    // SetBorder(true)`): Go ends each line on its dot.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  }
  return out.empty() || out.back() == '.' ? std::string() : out;
}

std::string plain_go_type(std::string_view type) {
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t' || type.front() == '\n')) type.remove_prefix(1);
  // A pointer to a collection (`ext *map[int32]Field`) is ranged over and
  // indexed through `*ext`, as the collection is.
  if (const std::size_t stars = type.find_first_not_of('*');
      stars != 0 && stars != std::string_view::npos && (type.substr(stars).starts_with('[') || type.substr(stars).starts_with("map[")))
    type.remove_prefix(stars);
  // A channel of a named type (or of a collection of one), "[<-]T": what
  // a receive and a range loop over it give.
  for (std::string_view channel : {"<-chan ", "chan<- ", "chan "})
    if (type.starts_with(channel)) {
      std::string element = plain_go_type(type.substr(channel.size()));
      return element.empty() ? std::string() : std::string(go_channel_mark()) + element;
    }
  if (type.starts_with('[') || type.starts_with("map[")) {
    // A slice or array of a named type, "[]T", or a map, "[K]T" (its key
    // between the brackets when that is a named type): what an index and
    // a range loop's value give, and a map's key what its first name
    // gives. Collections of collections nest ("[][]T").
    const bool map = type.starts_with("map[");
    const std::size_t open = type.find('[');
    const std::size_t close = past_group(type, open);
    if (close == std::string_view::npos) return {};
    std::string key = map ? plain_go_type(type.substr(open + 1, close - open - 2)) : std::string();
    if (key.starts_with('[')) key.clear();
    std::string element = plain_go_type(type.substr(close));
    // (A set, `map[*Conn]struct{}`, keeps its key alone.)
    if (element.empty() && key.empty()) return {};
    return "[" + key + "]" + element;
  }
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t' || type.front() == '*')) type.remove_prefix(1);
  if (std::size_t bracket = type.find('['); bracket != std::string_view::npos && bracket > 0) type = type.substr(0, bracket);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t' || type.back() == '\n')) type.remove_suffix(1);
  std::size_t dot = type.find('.');
  std::string_view name = type.substr(dot == std::string_view::npos ? 0 : dot + 1);
  if (!is_identifier(name) || (dot != std::string_view::npos && !is_identifier(type.substr(0, dot))) ||
      name == "map" || name == "chan" || name == "func")
    return {};
  return std::string(type);
}

std::optional<std::string_view> go_element_type(std::string_view collection) {
  if (!collection.starts_with('[')) return std::nullopt;
  const std::size_t close = collection.find(']');
  if (close == std::string_view::npos || close + 1 >= collection.size()) return std::nullopt;
  return collection.substr(close + 1);
}

std::optional<std::string_view> go_key_type(std::string_view collection) {
  if (!collection.starts_with('[')) return std::nullopt;
  if (collection.starts_with(go_channel_mark())) return go_element_type(collection);
  const std::size_t close = collection.find(']');
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  return collection.substr(1, close - 1);
}

namespace {

// Whether a piece of a result list is `name type` rather than a type
// alone: a type written with a blank starts with its keyword.
bool named_piece(std::string_view piece) {
  std::size_t space = piece.find(' ');
  if (space == std::string_view::npos) return false;
  std::string_view first = piece.substr(0, space);
  return is_identifier(first) && first != "chan" && first != "func" && first != "map" && first != "struct" &&
         first != "interface";
}

}  // namespace

std::string go_result_type(std::string_view signature, std::size_t index) {
  signature = go_declaration(signature);
  if (!signature.starts_with("func")) return {};
  std::size_t at = signature.find_first_not_of(" \t", 4);
  if (at != std::string_view::npos && signature[at] == '(') at = past_group(signature, at);  // the receiver
  at = at == std::string_view::npos ? at : signature.find_first_of("([", at);
  if (at != std::string_view::npos && signature[at] == '[') at = past_group(signature, at);  // type parameters
  at = at == std::string_view::npos ? at : signature.find('(', at);
  if (at != std::string_view::npos) at = past_group(signature, at);  // the parameters
  if (at == std::string_view::npos) return {};
  std::string_view results = signature.substr(at);
  while (!results.empty() && (results.front() == ' ' || results.front() == '\t')) results.remove_prefix(1);
  if (!results.starts_with('(')) return index == 0 ? plain_go_type(results) : std::string();
  // Several results, named or not: `(r *Request, err error)`, `(*PipeReader,
  // *PipeWriter)`, `(r, w *File, err error)` (a name takes the next type).
  std::size_t end = past_group(results, 0);
  if (end == std::string_view::npos) return {};
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t from = 1;
  for (std::size_t i = 1; i + 1 < end; ++i) {
    char c = results[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 0) {
      pieces.push_back(results.substr(from, i - from));
      from = i + 1;
    }
  }
  pieces.push_back(results.substr(from, end - 1 - from));
  for (std::string_view& piece : pieces) {
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
  }
  if (index >= pieces.size()) return {};
  if (!std::ranges::any_of(pieces, named_piece)) return plain_go_type(pieces[index]);
  for (std::size_t i = index; i < pieces.size(); ++i)
    if (named_piece(pieces[i])) return plain_go_type(pieces[i].substr(pieces[i].find(' ') + 1));
  return {};
}

std::vector<std::string> go_result_types(std::string_view signature) {
  // A result list is rarely long; one longer ends here.
  constexpr std::size_t kMostResults = 8;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kMostResults; ++i) out.push_back(go_result_type(signature, i));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::optional<std::size_t> go_result_hop(std::string_view hop) {
  if (hop.empty() || hop.size() > 2 || !std::ranges::all_of(hop, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return static_cast<std::size_t>(std::stoul(std::string(hop)));
}

std::string go_constraint_field(std::size_t index) { return "#" + std::to_string(index); }

bool is_go_constraint_field(std::string_view name) {
  return name.size() >= 2 && name.front() == '#' &&
         std::ranges::all_of(name.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

std::string go_type_parameter(std::string_view type, std::size_t index) {
  return std::string(type) + go_constraint_field(index);
}

std::optional<std::pair<std::string_view, std::string_view>> go_type_parameter_of(std::string_view written) {
  const std::size_t mark = written.find('#');
  if (mark == std::string_view::npos || !is_identifier(written.substr(0, mark))) return std::nullopt;
  const std::string_view field = written.substr(mark);
  if (!is_go_constraint_field(field)) return std::nullopt;
  return std::pair{written.substr(0, mark), field};
}

bool python_class_name(std::string_view dotted) {
  if (dotted.starts_with(python_field_mark()) || dotted.starts_with(python_either_mark()) ||
      dotted.starts_with(python_union_alias_mark()))
    return false;
  std::string_view last = dotted.substr(dotted.rfind('.') == std::string_view::npos ? 0 : dotted.rfind('.') + 1);
  while (last.starts_with('_')) last.remove_prefix(1);
  return !last.empty() && last.front() >= 'A' && last.front() <= 'Z';
}

namespace {

// The "|"-joined names after `mark`, none where the text has no such mark.
std::vector<std::string_view> python_marked_alternatives(std::string_view type, std::string_view mark) {
  if (!type.starts_with(mark)) return {};
  type.remove_prefix(mark.size());
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start <= type.size();) {
    std::size_t bar = type.find('|', start);
    if (bar == std::string_view::npos) bar = type.size();
    if (bar > start) out.push_back(type.substr(start, bar - start));
    start = bar + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string_view> python_either_types(std::string_view type) {
  return python_marked_alternatives(type, python_either_mark());
}

std::vector<std::string_view> python_union_alias_members(std::string_view type) {
  return python_marked_alternatives(type, python_union_alias_mark());
}

bool python_self_chain(std::string_view type) {
  if (!type.starts_with(python_chain_mark())) return false;
  type.remove_prefix(python_chain_mark().size());
  if (!type.starts_with("self.")) return false;
  std::size_t names = 0;
  for (std::string_view left = type.substr(5);; ++names) {
    const std::size_t dot = left.find('.');
    if (!is_identifier(left.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return names + 1 >= 2;
    left = left.substr(dot + 1);
  }
}

bool python_property_decorator(std::string_view name) {
  return name == "property" || name == "cached_property" || name.ends_with(".cached_property");
}

std::string_view python_self_type() { return "(self)"; }

std::string_view python_no_class_type() { return "(unknown)"; }

std::string_view python_set_field_type() { return "(set)"; }

bool python_special_method(std::string_view name) {
  return name.size() > 4 && name.starts_with("__") && name.ends_with("__") && is_identifier(name);
}

bool python_builtin_value_type(std::string_view type) {
  // (`abs`, `round`, `min`, `max`, `next`, `getattr` and `vars` give what
  // their argument's methods or contents give, the project's objects
  // among them.)
  static const NameSet values = {
      "ascii",   "bin",       "bool",  "bytearray", "bytes",      "chr",
      "complex", "dict",      "dir",   "enumerate", "filter",     "float",
      "format",  "frozenset", "hash",  "hex",       "id",         "int",
      "iter",    "len",       "list",  "map",       "memoryview", "oct",
      "open",    "ord",       "range", "repr",      "reversed",   "set",
      "slice",   "sorted",    "str",   "tuple",     "zip"};
  return values.contains(type);
}

bool python_collection_type(std::string_view type) {
  return type.starts_with(python_sequence_mark()) || type.starts_with(python_mapping_mark());
}

std::string python_field_text(std::string_view held, std::string_view hop) {
  if (held.starts_with(python_field_mark())) return std::string(held) + "." + std::string(hop);
  // (Only a class by its capital: `mod.Foo` too, a module's class.)
  if (!python_class_name(held) || held.find("..") != std::string_view::npos) return {};
  const std::string_view cls = held.substr(held.rfind('.') == std::string_view::npos ? 0 : held.rfind('.') + 1);
  if (!is_identifier(cls) || !is_identifier(held.substr(0, held.find('.')))) return {};
  return std::string(python_field_mark()) + std::string(cls) + "." + std::string(hop);
}

std::string python_part_hop(std::size_t index) { return fmt::format("[#{}]", index); }

std::optional<std::size_t> python_part_index(std::string_view hop) {
  if (hop.size() < 4 || !hop.starts_with("[#") || !hop.ends_with("]")) return std::nullopt;
  std::size_t index = 0;
  for (char c : hop.substr(2, hop.size() - 3)) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

std::string python_part_of(std::string_view type, std::size_t index) {
  if (!type.starts_with(python_parts_mark())) return {};
  std::string_view rest = type.substr(python_parts_mark().size());
  for (std::size_t at = 0;; ++at) {
    const std::size_t comma = rest.find(',');
    if (at == index) return std::string(rest.substr(0, comma));
    if (comma == std::string_view::npos) return {};
    rest.remove_prefix(comma + 1);
  }
}

bool python_iterated_type(std::string_view type) {
  return !python_collection_type(type) && type.size() > 2 && type.ends_with(python_sequence_mark());
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return identifier_byte(static_cast<unsigned char>(c)); });
}

CalleeParts split_callee(std::string_view callee, const CallRules& rules) {
  CalleeParts parts;
  auto [at, length] = last_separator(callee, rules);
  if (at == std::string_view::npos) {
    parts.name = callee;
    return parts;
  }
  parts.receiver = callee.substr(0, at);
  parts.name = callee.substr(at + length);
  auto [first, first_length] = first_separator(parts.receiver, rules);
  parts.root = first == std::string_view::npos ? parts.receiver : parts.receiver.substr(0, first);
  parts.rest = first == std::string_view::npos ? std::string_view() : parts.receiver.substr(first + first_length);
  // A plain receiver is names joined by separators: every piece between
  // separators is an identifier.
  std::string_view left = parts.receiver;
  parts.plain_receiver = !left.empty();
  while (parts.plain_receiver && !left.empty()) {
    auto [next, next_length] = first_separator(left, rules);
    std::string_view piece = next == std::string_view::npos ? left : left.substr(0, next);
    if (!is_identifier(piece)) parts.plain_receiver = false;
    left = next == std::string_view::npos ? std::string_view() : left.substr(next + next_length);
    if (next != std::string_view::npos && left.empty()) parts.plain_receiver = false;
  }
  return parts;
}

bool is_c_library_call_name(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {
      "malloc",  "calloc",  "realloc",  "free",     "memcpy",   "memmove",  "memset",   "memcmp",  "memchr",
      "strlen",  "strcpy",  "strncpy",  "strcat",   "strncat",  "strcmp",   "strncmp",  "strchr",  "strrchr",
      "strstr",  "strdup",  "strndup",  "strtok",   "strerror", "printf",   "fprintf",  "sprintf", "snprintf",
      "vprintf", "vfprintf", "vsprintf", "vsnprintf", "puts",   "fputs",    "fgets",    "fopen",   "fclose",
      "fread",   "fwrite",  "fseek",    "ftell",    "fflush",   "exit",     "abort",    "atoi",    "atol",
      "strtol",  "strtoul", "strtoll",  "strtoull", "strtod",   "qsort",    "bsearch",  "getopt",  "getopt_long",
      "getenv",  "rand",    "srand",    "time",     "clock"};
  return names.contains(name);
}

bool is_common_call_name(std::string_view folded) {
  static const std::unordered_set<std::string_view> names = {
      "new",        "default",    "from",         "into",        "clone",    "fmt",      "drop",     "eq",
      "ne",         "hash",       "cmp",          "partial_cmp", "as_str",   "as_ref",   "to_string", "to_owned",
      "ok",         "err",        "unwrap",       "expect",      "map",      "and_then", "is_empty", "len",
      "push",       "pop",        "insert",       "get",         "set",      "read",     "write",    "flush",
      "close",      "then",       "catch",        "finally",     "resolve",  "reject",   "all",      "race",
      "foreach",    "filter",     "find",         "reduce",      "some",     "every",    "flat",     "flatmap",
      "join",       "slice",      "splice",       "includes",    "sort",     "reverse",  "entries",  "values",
      "keys",       "split",      "trim",         "replace",     "startswith", "endswith", "substring",
      "tolowercase", "touppercase", "charat",     "charcodeat",  "assign",   "freeze",   "bind",     "call",
      "apply",      "log",        "warn",         "error",       "info",     "debug",    "trace",    "basename",
      "dirname",    "extname",    "json",         "text",        "arraybuffer", "formdata", "decode", "encode",
      "dim",        "green",      "red",          "yellow",      "blue",     "cyan",     "magenta",  "bold",
      "italic",
  };
  return names.contains(folded);
}

std::optional<std::string_view> csharp_extensible_platform_type(std::string_view type, std::string_view method) {
  // The public instance methods of System.Object, System.String and
  // System.Type (properties, called without parentheses, are none).
  static const NameSet object_methods = {"Equals", "GetHashCode", "GetType", "ToString", "MemberwiseClone",
                                         "Finalize", "ReferenceEquals"};
  static const NameSet string_methods = {
      "Clone", "CompareTo", "Contains", "CopyTo", "EndsWith", "EnumerateRunes", "GetEnumerator", "GetPinnableReference",
      "GetTypeCode", "IndexOf", "IndexOfAny", "Insert", "IsNormalized", "LastIndexOf", "LastIndexOfAny", "Normalize",
      "PadLeft", "PadRight", "Remove", "Replace", "ReplaceLineEndings", "Split", "StartsWith", "Substring",
      "ToCharArray", "ToLower", "ToLowerInvariant", "ToUpper", "ToUpperInvariant", "Trim", "TrimEnd", "TrimStart",
      "AsSpan", "AsMemory"};
  static const NameSet type_methods = {
      "FindInterfaces", "FindMembers", "GetArrayRank", "GetConstructor", "GetConstructors", "GetCustomAttributes",
      "GetCustomAttributesData", "GetDefaultMembers", "GetElementType", "GetEnumName", "GetEnumNames",
      "GetEnumUnderlyingType", "GetEnumValues", "GetEvent", "GetEvents", "GetField", "GetFields",
      "GetGenericArguments", "GetGenericParameterConstraints", "GetGenericTypeDefinition", "GetInterface",
      "GetInterfaceMap", "GetInterfaces", "GetMember", "GetMembers", "GetMethod", "GetMethods", "GetNestedType",
      "GetNestedTypes", "GetProperties", "GetProperty", "GetTypeCode", "InvokeMember", "IsAssignableFrom",
      "IsAssignableTo", "IsDefined", "IsEnumDefined", "IsEquivalentTo", "IsInstanceOfType", "IsSubclassOf",
      "MakeArrayType", "MakeByRefType", "MakeGenericType", "MakePointerType", "HasSameMetadataDefinitionAs"};
  if (object_methods.contains(method)) return std::nullopt;
  if (type == "string" || type == "String") {
    if (string_methods.contains(method)) return std::nullopt;
    return std::string_view("string");
  }
  if (type == "Type") {
    if (type_methods.contains(method)) return std::nullopt;
    return std::string_view("Type");
  }
  // (A collection interface or class of the platform that lacks the
  // method: `OnSerializedCallbacks.AddRange (..)` of an `IList<T>`
  // property runs `AddRange (this IList<T> ..)`.)
  for (std::string_view listed : {"IList", "ICollection", "IEnumerable", "List", "IDictionary", "Dictionary"})
    if (type == listed) {
      if (csharp_platform_type_has_method(type, method)) return std::nullopt;
      return listed;
    }
  return std::nullopt;
}

bool csharp_platform_type_has_method(std::string_view type, std::string_view method) {
  // (Of System.IO, System.Text and System.Collections.Generic; the
  // methods of System.Object every type has.)
  static const NameSet object_methods = {"Equals", "GetHashCode", "GetType", "ToString"};
  static const NameSet disposable = {"Close", "Dispose"};
  static const std::unordered_map<std::string_view, NameSet> methods = {
      {"BinaryWriter", {"Write", "Flush", "Seek", "Write7BitEncodedInt"}},
      {"BinaryReader",
       {"Read", "ReadBoolean", "ReadByte", "ReadBytes", "ReadChar", "ReadChars", "ReadDecimal", "ReadDouble",
        "ReadInt16", "ReadInt32", "ReadInt64", "ReadSByte", "ReadSingle", "ReadString", "ReadUInt16", "ReadUInt32",
        "ReadUInt64", "PeekChar", "Read7BitEncodedInt"}},
      {"Stream",
       {"Read", "ReadByte", "Write", "WriteByte", "Seek", "SetLength", "Flush", "CopyTo", "BeginRead", "EndRead",
        "BeginWrite", "EndWrite", "ReadAsync", "WriteAsync", "FlushAsync", "CopyToAsync"}},
      {"MemoryStream",
       {"Read", "ReadByte", "Write", "WriteByte", "Seek", "SetLength", "Flush", "CopyTo", "ToArray", "GetBuffer",
        "WriteTo", "TryGetBuffer"}},
      {"TextWriter", {"Write", "WriteLine", "Flush", "WriteAsync", "WriteLineAsync", "FlushAsync"}},
      {"StreamWriter", {"Write", "WriteLine", "Flush", "WriteAsync", "WriteLineAsync", "FlushAsync"}},
      {"StringWriter", {"Write", "WriteLine", "Flush", "GetStringBuilder"}},
      {"TextReader", {"Read", "ReadLine", "ReadToEnd", "ReadBlock", "Peek"}},
      {"StreamReader", {"Read", "ReadLine", "ReadToEnd", "ReadBlock", "Peek", "DiscardBufferedData"}},
      {"StringReader", {"Read", "ReadLine", "ReadToEnd", "ReadBlock", "Peek"}},
      {"StringBuilder",
       {"Append", "AppendFormat", "AppendLine", "Insert", "Remove", "Replace", "Clear", "EnsureCapacity", "CopyTo"}},
      {"IEnumerable", {"GetEnumerator"}},
      {"ICollection", {"Add", "Clear", "Contains", "CopyTo", "Remove", "GetEnumerator"}},
      {"IList", {"Add", "Clear", "Contains", "CopyTo", "IndexOf", "Insert", "Remove", "RemoveAt", "GetEnumerator"}},
      {"List",
       {"Add", "AddRange", "AsReadOnly", "BinarySearch", "Clear", "Contains", "ConvertAll", "CopyTo", "Exists", "Find",
        "FindAll", "FindIndex", "FindLast", "FindLastIndex", "ForEach", "GetEnumerator", "GetRange", "IndexOf",
        "Insert", "InsertRange", "LastIndexOf", "Remove", "RemoveAll", "RemoveAt", "RemoveRange", "Reverse", "Sort",
        "ToArray", "TrimExcess", "TrueForAll"}},
      {"IDictionary", {"Add", "Clear", "Contains", "ContainsKey", "CopyTo", "Remove", "TryGetValue", "GetEnumerator"}},
      {"Dictionary",
       {"Add", "Clear", "ContainsKey", "ContainsValue", "Remove", "TryGetValue", "TryAdd", "GetEnumerator",
        "EnsureCapacity", "TrimExcess"}},
  };
  const auto listed = methods.find(type);
  if (listed == methods.end()) return false;
  if (object_methods.contains(method)) return true;
  const bool has_dispose = type.ends_with("Writer") || type.ends_with("Reader") || type.ends_with("Stream");
  return listed->second.contains(method) || (has_dispose && disposable.contains(method));
}

std::vector<std::string_view> csharp_platform_supertypes(std::string_view type) {
  using Names = std::vector<std::string_view>;
  static const Names list_like = {"IList", "ICollection", "IEnumerable"};
  static const std::unordered_map<std::string_view, Names> supertypes = {
      {"List", {"IList", "IReadOnlyList", "ICollection", "IReadOnlyCollection", "IEnumerable"}},
      {"Collection", list_like},
      {"KeyedCollection", {"Collection", "IList", "ICollection", "IEnumerable"}},
      {"ObservableCollection", {"Collection", "IList", "ICollection", "IEnumerable"}},
      {"ReadOnlyCollection", {"IList", "IReadOnlyList", "ICollection", "IReadOnlyCollection", "IEnumerable"}},
      {"IList", {"ICollection", "IEnumerable"}},
      {"IReadOnlyList", {"IReadOnlyCollection", "IEnumerable"}},
      {"ICollection", {"IEnumerable"}},
      {"IReadOnlyCollection", {"IEnumerable"}},
      {"ISet", {"ICollection", "IEnumerable"}},
      {"HashSet", {"ISet", "ICollection", "IEnumerable"}},
      {"SortedSet", {"ISet", "ICollection", "IEnumerable"}},
      {"LinkedList", {"ICollection", "IEnumerable"}},
      {"Queue", {"IEnumerable"}},
      {"Stack", {"IEnumerable"}},
      {"IDictionary", {"ICollection", "IEnumerable"}},
      {"Dictionary", {"IDictionary", "IReadOnlyDictionary", "ICollection", "IEnumerable"}},
      {"SortedDictionary", {"IDictionary", "ICollection", "IEnumerable"}},
      {"SortedList", {"IDictionary", "ICollection", "IEnumerable"}},
      {"ArrayList", {"IList", "ICollection", "IEnumerable"}},
      {"Hashtable", {"IDictionary", "ICollection", "IEnumerable"}},
      {"XmlElement", {"XmlLinkedNode", "XmlNode"}},
      {"XmlAttribute", {"XmlNode"}},
      {"XmlDocument", {"XmlNode"}},
      {"XmlText", {"XmlCharacterData", "XmlLinkedNode", "XmlNode"}},
      {"XmlLinkedNode", {"XmlNode"}},
      {"XmlCharacterData", {"XmlLinkedNode", "XmlNode"}},
      {"MemoryStream", {"Stream"}},
      {"FileStream", {"Stream"}},
      {"StreamWriter", {"TextWriter"}},
      {"StringWriter", {"TextWriter"}},
      {"StreamReader", {"TextReader"}},
      {"StringReader", {"TextReader"}},
  };
  const auto found = supertypes.find(type);
  return found == supertypes.end() ? Names() : found->second;
}

bool csharp_linq_operator(std::string_view method) {
  static const NameSet operators = {
      "Aggregate", "All", "Any", "Append", "AsEnumerable", "Average", "Cast", "Chunk", "Concat", "Contains", "Count",
      "DefaultIfEmpty", "Distinct", "DistinctBy", "ElementAt", "ElementAtOrDefault", "Except", "ExceptBy", "First",
      "FirstOrDefault", "GroupBy", "GroupJoin", "Intersect", "IntersectBy", "Join", "Last", "LastOrDefault",
      "LongCount", "Max", "MaxBy", "Min", "MinBy", "OfType", "OrderBy", "OrderByDescending", "Prepend", "Reverse",
      "Select", "SelectMany", "SequenceEqual", "Single", "SingleOrDefault", "Skip", "SkipLast", "SkipWhile", "Sum",
      "Take", "TakeLast", "TakeWhile", "ThenBy", "ThenByDescending", "ToArray", "ToDictionary", "ToHashSet", "ToList",
      "ToLookup", "Union", "UnionBy", "Where", "Zip"};
  return operators.contains(method);
}

void add_csharp_scope(CSharpScopes& scopes, std::string_view import_text) {
  std::string_view written = base::trim(import_text);
  bool global = false;
  if (written.starts_with("global ")) {
    written = base::trim(written.substr(7));
    global = written.starts_with("using ");
  }
  const bool declared = !global && written.starts_with("namespace ");
  if (!declared && !written.starts_with("using ")) return;
  written = base::trim(written.substr(declared ? 10 : 6));
  if (written.starts_with("static ")) written = base::trim(written.substr(7));
  // (`using Alias = Ns.Class;` opens nothing; its class is seen by the alias.)
  if (const std::size_t equals = written.find('='); equals != std::string_view::npos) {
    if (!declared) scopes.aliases.emplace_back(base::trim(written.substr(0, equals)));
    return;
  }
  while (written.ends_with(';') || written.ends_with('{')) written = base::trim(written.substr(0, written.size() - 1));
  if (written.starts_with("global::")) written.remove_prefix(8);
  (declared ? scopes.declared : global ? scopes.opened_globally : scopes.opened).emplace_back(written);
}

bool csharp_scope_sees(const CSharpScopes& from, const CSharpScopes& in) {
  if (in.declared.empty()) return true;  // the global namespace
  if (in.declared.size() != 1 || from.declared.size() > 1) return true;
  const std::string& space = in.declared.front();
  if (!from.declared.empty() && (from.declared.front() == space || from.declared.front().starts_with(space + ".")))
    return true;
  if (std::ranges::find(from.opened_by_project, space) != from.opened_by_project.end()) return true;
  return std::ranges::any_of(from.opened, [&](const std::string& opened) { return csharp_opens(from, opened, space); });
}

bool csharp_opens(const CSharpScopes& from, std::string_view opened, std::string_view space) {
  if (opened == space) return true;
  // (`using Transports;` inside `namespace DBus` opens DBus.Transports: a
  // name is read in each namespace around the directive first.)
  if (from.declared.size() != 1 || !space.ends_with(opened) || space.size() <= opened.size() ||
      space[space.size() - opened.size() - 1] != '.')
    return false;
  const std::string_view around = space.substr(0, space.size() - opened.size() - 1);
  const std::string& declared = from.declared.front();
  return declared == around || (declared.size() > around.size() && declared.starts_with(around) &&
                                declared[around.size()] == '.');
}

std::string_view csharp_extended_type(std::string_view signature) {
  const std::size_t at = signature.find("(this ");
  if (at == std::string_view::npos) return {};
  std::string_view type = signature.substr(at + 6);
  type = type.substr(0, std::min(type.find(' '), type.find('<')));
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  return is_identifier(type) ? type : std::string_view();
}

bool csharp_string_literal(std::string_view text) {
  if (text.starts_with("$@") || text.starts_with("@$")) text.remove_prefix(2);
  else if (text.starts_with('@') || text.starts_with('$')) text.remove_prefix(1);
  if (text.size() < 2 || !text.starts_with('"') || !text.ends_with('"')) return false;
  // (One literal, not `"a" + b + "c"`: no quote between that is not escaped.)
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      if (i + 2 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      return false;
    }
  }
  return true;
}

}  // namespace parser

// Overload shapes; see overload_shapes.h.
#include "parse/overload_shapes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "parse/comment_blanking.h"
#include "parse/linkage_mark.h"

namespace parser {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether "..." stands outside type arguments: `A&&... args` is a pack,
// `fmt::format_string<A...> format` one parameter.
bool pack_follows(std::string_view declared) {
  int depth = 0;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    if (declared[i] == '<') ++depth;
    else if (declared[i] == '>' && depth > 0) --depth;
    else if (depth == 0 && declared.substr(i, 3) == "...") return true;
  }
  return false;
}

// Words that are part of a type and never a parameter's name.
bool is_type_word(std::string_view word) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "int", "long", "short", "unsigned", "signed", "char", "bool", "float", "double", "void", "const", "volatile",
      "auto", "boolean"};
  for (std::string_view w : kWords)
    if (word == w) return true;
  return false;
}

// A parameter's type, its declarator's name (and array brackets) left
// out: "const std::string& message" gives "const std::string&".
std::string type_of_parameter(std::string_view parameter, bool& array) {
  std::string_view text = base::trim(parameter);
  array = false;
  // (Of empty pairs, as Java writes an array of arrays, `String[][]`, one
  // stays: an array of arrays is no array of the element.)
  int empty_pairs = 0;
  while (text.ends_with(']')) {
    const std::size_t open = text.rfind('[');
    if (open == std::string_view::npos) break;
    if (base::trim(text.substr(open + 1, text.size() - open - 2)).empty()) ++empty_pairs;
    text = base::trim(text.substr(0, open));
    array = true;
  }
  std::size_t end = text.size();
  std::size_t start = end;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  const std::string_view last = text.substr(start, end - start);
  // A name follows a type: something must stand before it, a word or a
  // star or reference, and the name is no word of a type itself. (A Java
  // nested class, `Languages.LanguageSet`, is one type: no name after a
  // dot, as none after "::".)
  const std::string_view before = base::trim(text.substr(0, start));
  const bool qualified = before.ends_with("::") || (before.ends_with('.') && !before.ends_with("..."));
  if (!last.empty() && !before.empty() && !is_type_word(last) && !qualified &&
      !(last.front() >= '0' && last.front() <= '9'))
    text = before;
  return std::string(text) + (empty_pairs > 1 ? "[]" : "");
}

bool holds_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool left = at == 0 || !is_word_byte(text[at - 1]);
    const bool right = at + word.size() >= text.size() || !is_word_byte(text[at + word.size()]);
    if (left && right) return true;
  }
  return false;
}

// A word of `text` naming a character type by a project's own name:
// `tchar`, `TCHAR`, `xmlChar`, `gchar` (any word ending in "char", in any
// letter case; `wchar_t` is none), or by the names templates and their
// encodings give theirs (`Ch` of RapidJSON's `typedef typename
// Encoding::Ch Ch;`, the standard library's `CharT` and `char_type`).
bool names_character_type(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kTemplateNames = {"Ch", "CharT", "CharType", "char_type"};
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && !is_word_byte(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && is_word_byte(text[at])) ++at;
    const std::string_view word = text.substr(start, at - start);
    if (std::ranges::find(kTemplateNames, word) != kTemplateNames.end()) return true;
    // (`char_t`, pugixml's alias of `char` or `wchar_t` as its build
    // chooses, is read as its name says, as `tchar` is; `wchar_t` itself
    // is the wide type, no such alias.)
    const std::string_view stem = word.ends_with("_t") && word != "wchar_t" ? word.substr(0, word.size() - 2) : word;
    if (stem.size() >= 4 && stem.size() < word.size()) {
      std::string tail(stem.substr(stem.size() - 4));
      for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (tail == "char") return true;
    }
    if (word.size() > 4) {
      std::string tail(word.substr(word.size() - 4));
      for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (tail == "char") return true;
    }
  }
  return false;
}

// The kind a written type has (see ParameterShape).
// Whether a C++ pointer type, written once (`const Token*`, `Token const
// *`), points to a const object: `const` before its `*`, not after it
// (`Token* const` is a const pointer to a mutable one). A pointer to a
// pointer says nothing here.
bool points_to_const(std::string_view text) {
  const std::size_t star = text.find('*');
  if (star == std::string_view::npos || text.find('*', star + 1) != std::string_view::npos) return false;
  const std::string_view before = text.substr(0, star);
  for (std::size_t at = before.find("const"); at != std::string_view::npos; at = before.find("const", at + 1))
    if ((at == 0 || !is_word_byte(before[at - 1])) && (at + 5 >= before.size() || !is_word_byte(before[at + 5])))
      return true;
  return false;
}

std::string kind_of_type(std::string_view type, bool array, bool exact_primitives) {
  // Type arguments say nothing of the kind: `std::vector<std::string>` is
  // a vector.
  std::string bare;
  int depth = 0;
  for (char c : type) {
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (depth == 0) bare += c;
  }
  const std::string_view text = base::trim(bare);
  const bool pointer = array || text.find('*') != std::string_view::npos;
  // (A Java array is never a text: `String[]` and `char[]` are arrays of
  // their element, as C's `char*` is a string.)
  const bool java_array = exact_primitives && array;
  // (A C++ pointer to characters is kept apart from a string class: a
  // literal binds to it as it is, a string object never converts to it.)
  if (pointer && !java_array && (holds_word(text, "char") || names_character_type(text)))
    return exact_primitives ? "\"" : std::string(kCharPointer);
  std::string_view name = text;
  // (A qualifier written after the type, `vec<L, T, Q> const&` as GLM
  // writes every parameter, is no name of it: the kind is the class's.)
  for (bool qualifier = true; qualifier;) {
    while (!name.empty() && (name.back() == '&' || name.back() == '*' || name.back() == ' ' || name.back() == '.'))
      name.remove_suffix(1);
    qualifier = false;
    for (std::string_view word : {std::string_view("const"), std::string_view("volatile")})
      if (name.size() > word.size() && name.ends_with(word) && !is_word_byte(name[name.size() - word.size() - 1])) {
        name.remove_suffix(word.size());
        qualifier = true;
      }
  }
  std::size_t start = name.size();
  while (start > 0 && is_word_byte(name[start - 1])) --start;
  name = name.substr(start);
  static constexpr std::array<std::string_view, 6> kStrings = {"string", "string_view", "basic_string",
                                                               "format_string", "String", "CharSequence"};
  // (A Java `CharSequence` is an interface a `String` implements, no text
  // itself: of `append(CharSequence)` and `append(String)` a text takes
  // the second, as the language takes the most specific.)
  if (exact_primitives && name == "CharSequence" && !array) return "CharSequence";
  for (std::string_view s : kStrings)
    if (name == s && !java_array) return "\"";
  static constexpr std::array<std::string_view, 6> kWideStrings = {"wstring",   "wstring_view",   "u16string",
                                                                   "u32string", "u16string_view", "u32string_view"};
  for (std::string_view s : kWideStrings)
    if (name == s && !java_array) return std::string(kWideText);
  // A C++ project's own text class named in the standard library's style
  // (c4core's `csubstr` and `ro_substr`, `tstring`): text, with its name,
  // so that a text literal goes to it before a parameter of a character
  // (`begins_with(": ")` is `begins_with(ro_substr)`, not `begins_with(
  // const C c)`), while an object of one such class still tells its own
  // class from another (`substr` from `csubstr`). (A name in capitals,
  // `XMP_VarString`, is left as a class: its overloads sit beside ones of
  // a character pointer's alias, `XMP_StringPtr`, which no name tells.)
  if (!exact_primitives && !array && name.size() > 3 &&
      std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
      (name.ends_with("string") || name.ends_with("substr")))
    return "\"" + std::string(name);
  // An array (`Object[] a`, `int v[]`) is "[]": a Java array takes no
  // string, as a C `void*` may. One of a primitive type says which
  // ("[]double"): `isEmpty(double[])` beside `isEmpty(long[])` takes only
  // its own, where an array of objects takes an array of any class. A Java
  // array of objects keeps its element's class too ("[]Short"): of
  // `nullToEmpty(Object[])` and `nullToEmpty(Short[])` a `Short[]` takes
  // the second, an `Object[]` the first.
  // A C++ reference to an array (`const T (&)[N]`, ZXing's `Size` beside
  // `Size(const Container&)`): an array, which no object of a class
  // binds (kArrayReference).
  if (!exact_primitives && array && text.find("(&") != std::string_view::npos) return std::string(kArrayReference);
  if (pointer && array && text.find('*') == std::string_view::npos) {
    static constexpr std::array<std::string_view, 6> kPrimitives = {"int", "long", "short", "byte", "float", "double"};
    for (std::string_view primitive : kPrimitives)
      if (name == primitive) return "[]" + std::string(name);
    if (name == "boolean") return "[]boolean";
    if (exact_primitives && !name.empty()) return "[]" + std::string(name);
    // (An array of arrays, `Object[][]`, which an Object[] takes too.)
    if (exact_primitives && text.ends_with(']')) return "[][]";
    return "[]";
  }
  if (pointer) return !exact_primitives && !array && points_to_const(text) ? std::string(kConstPointee) : "*";
  if (name == "bool" || name == "boolean") return "b";
  if (exact_primitives) {
    if (name == "float" || name == "double") return "." + std::string(name);
    if (name == "byte" || name == "short" || name == "char" || name == "int" || name == "long")
      return "0" + std::string(name);
  }
  if (name == "float" || name == "double") return ".";
  // A C++ integer parameter of another type than `int` keeps its name
  // ("0size_t", "0unsigned"): an integer literal, an `int`, is of that
  // type exactly and of the others only by a conversion, so of `is(int,
  // int)` beside `is(size_t, size_t)` the call `is(n, 1)` runs the first.
  const auto integer = [&](std::string_view written) {
    if (written == "int" && !holds_word(text, "unsigned")) return std::string("0");
    if (holds_word(text, "unsigned") && written != "char" && written != "long") return std::string("0unsigned");
    return "0" + std::string(written);
  };
  static constexpr std::array<std::string_view, 12> kIntegers = {
      "int", "long", "short", "unsigned", "signed", "char", "size_t", "ssize_t", "ptrdiff_t", "byte", "u8", "s8"};
  for (std::string_view i : kIntegers)
    if (name == i) return integer(name);
  // int64_t, uint32_t, u64, s16 ...: a fixed width is one type however
  // it is spelled (WABT's `u32` is `uint32_t`), so `uint32_t value` is of
  // `Emit(Opcode::Enum, u32)` exactly, not of the `u8` one by a
  // conversion.
  if ((name.starts_with("int") || name.starts_with("uint")) && name.ends_with("_t")) {
    const std::string_view width = name.substr(name.starts_with("u") ? 4 : 3, name.size() - (name.starts_with("u") ? 6 : 5));
    if (width == "8" || width == "16" || width == "32" || width == "64")
      return "0" + std::string(name.starts_with("u") ? "u" : "s") + std::string(width);
    return integer(name);
  }
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'u' || name[0] == 's') &&
      std::string_view("0123456789").find(name[1]) != std::string_view::npos)
    return integer(name);
  return std::string(name);
}

// A kind naming a class (its last name), not text, a number, a bool, a
// pointer or an array.
bool is_class_kind(std::string_view kind) {
  return !kind.empty() && kind.front() != '"' && kind != kWideText && kind.front() != '0' && kind.front() != '.' &&
         kind != "b" && kind.front() != '*' && !kind.starts_with("[]");
}

// A kind of some number type, integer or floating ("0", "0size_t", ".").
bool is_number_kind(std::string_view kind) { return !kind.empty() && (kind.front() == '0' || kind.front() == '.'); }

// Where a number kind stands in Java's widening order (byte, short, int,
// long, float, double; a char widens to int and up), as "0byte" or a
// literal's plain "0" (an int), "'" (a char) or "." (a double) gives it;
// 0 for no number.
int widening_rank(std::string_view kind) {
  static constexpr std::array<std::string_view, 7> kOrder = {"0byte", "0short", "0int", "0long", ".float", ".double", "0char"};
  if (kind == "0") kind = "0int";
  else if (kind == "'") kind = "0char";
  else if (kind == ".") kind = ".double";
  for (std::size_t i = 0; i < kOrder.size(); ++i)
    if (kind == kOrder[i]) return static_cast<int>(i) + 1;
  return 0;
}

// How a number argument meets a parameter of an exact primitive type: the
// type itself 2, one it widens to among integers (or float to double) 1,
// anything else 0: an integer widened to a floating type (`assertEquals(2,
// n)` is the long overload, never the double one beside it) and one it
// would narrow to (Java never narrows an argument; what the call shows
// may still be misread).
int meets_exact_number(std::string_view argument, std::string_view parameter) {
  const int a = widening_rank(argument), p = widening_rank(parameter);
  if (a == 0 || p == 0) return 1;
  if (a == p) return 2;
  constexpr int kChar = 7, kInt = 3, kLong = 4;
  if (p == kChar) return 0;  // nothing widens to a char
  const int from = a == kChar ? kInt : a;
  if (from > p) return 0;
  return (from <= kLong) == (p <= kLong) ? 1 : 0;
}

// Whether a Java integer (or a float) argument widens to a floating
// parameter: `1` to a double or a float, a long to a float.
bool widens_to_floating(std::string_view argument, std::string_view parameter) {
  if (argument.starts_with('=')) argument.remove_prefix(1);
  const int a = widening_rank(argument), p = widening_rank(parameter);
  constexpr int kChar = 7, kLong = 4;
  if (a == 0 || p == 0 || p == kChar || p <= kLong) return false;
  const int from = a == kChar ? 3 : a;
  return from < p;
}

// The Java platform's common stream, writer, reader and collection
// classes with every type they are (their superclasses and interfaces, by
// simple name): `createGenerator(new StringWriter())` is the Writer
// overload and can never be the OutputStream one beside it. A class the
// table does not hold is judged as before.
struct PlatformClass {
  std::string_view name;
  std::array<std::string_view, 8> is;
  // An interface: a class may implement it beside any superclass, so no
  // superclass rules it out.
  bool interface = false;
  // A final class (`Class`): it is no other class, a project's included,
  // than the types the table gives it.
  bool final_class = false;
};
constexpr std::string_view kWriter = "Writer", kReader = "Reader", kOut = "OutputStream", kIn = "InputStream";
constexpr PlatformClass kPlatformClasses[] = {
    // (The abstract bases themselves, which a project's streams extend:
    // an object of a class over InputStream is never a File or a Writer.)
    {kIn, {"Closeable", "AutoCloseable"}},
    {kOut, {"Closeable", "Flushable", "AutoCloseable"}},
    {kReader, {"Readable", "Closeable", "AutoCloseable"}},
    {kWriter, {"Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"FilterInputStream", {kIn, "Closeable", "AutoCloseable"}},
    {"FilterOutputStream", {kOut, "Closeable", "Flushable", "AutoCloseable"}},
    {"StringWriter", {kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"PrintWriter", {kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"BufferedWriter", {kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"CharArrayWriter", {kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"OutputStreamWriter", {kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"FileWriter", {"OutputStreamWriter", kWriter, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"StringReader", {kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"BufferedReader", {kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"CharArrayReader", {kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"InputStreamReader", {kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"FileReader", {"InputStreamReader", kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"LineNumberReader", {"BufferedReader", kReader, "Readable", "Closeable", "AutoCloseable"}},
    {"ByteArrayOutputStream", {kOut, "Closeable", "Flushable", "AutoCloseable"}},
    {"FileOutputStream", {kOut, "Closeable", "Flushable", "AutoCloseable"}},
    {"BufferedOutputStream", {"FilterOutputStream", kOut, "Closeable", "Flushable", "AutoCloseable"}},
    {"PrintStream", {"FilterOutputStream", kOut, "Appendable", "Closeable", "Flushable", "AutoCloseable"}},
    {"DataOutputStream", {"FilterOutputStream", kOut, "DataOutput", "Closeable", "Flushable", "AutoCloseable"}},
    {"ObjectOutputStream", {kOut, "ObjectOutput", "DataOutput", "Closeable", "Flushable", "AutoCloseable"}},
    {"ByteArrayInputStream", {kIn, "Closeable", "AutoCloseable"}},
    {"FileInputStream", {kIn, "Closeable", "AutoCloseable"}},
    {"BufferedInputStream", {"FilterInputStream", kIn, "Closeable", "AutoCloseable"}},
    {"DataInputStream", {"FilterInputStream", kIn, "DataInput", "Closeable", "AutoCloseable"}},
    {"ObjectInputStream", {kIn, "ObjectInput", "DataInput", "Closeable", "AutoCloseable"}},
    {"SequenceInputStream", {kIn, "Closeable", "AutoCloseable"}},
    {"StringBuilder", {"CharSequence", "Appendable", "Serializable", "Comparable"}},
    {"StringBuffer", {"CharSequence", "Appendable", "Serializable", "Comparable"}},
    {"ArrayList", {"AbstractList", "List", "Collection", "Iterable", "RandomAccess", "Cloneable", "Serializable"}},
    {"LinkedList", {"AbstractSequentialList", "List", "Deque", "Queue", "Collection", "Iterable", "Cloneable",
                    "Serializable"}},
    {"ArrayDeque", {"Deque", "Queue", "Collection", "Iterable", "Cloneable", "Serializable"}},
    {"HashSet", {"AbstractSet", "Set", "Collection", "Iterable", "Cloneable", "Serializable"}},
    {"LinkedHashSet", {"HashSet", "Set", "Collection", "Iterable", "Cloneable", "Serializable"}},
    {"TreeSet", {"NavigableSet", "SortedSet", "Set", "Collection", "Iterable", "Cloneable", "Serializable"}},
    // (The collection interfaces themselves, as a factory's result or a
    // local declared so: a Map is never the Collection overload, a List
    // never the Iterator one. Overloads take an object by its declared
    // type, so a List is no Queue though some lists are.)
    {"Collection", {"Iterable"}, true},
    {"List", {"Collection", "Iterable"}, true},
    {"Set", {"Collection", "Iterable"}, true},
    {"SortedSet", {"Set", "Collection", "Iterable"}, true},
    {"NavigableSet", {"SortedSet", "Set", "Collection", "Iterable"}, true},
    {"Queue", {"Collection", "Iterable"}, true},
    {"Deque", {"Queue", "Collection", "Iterable"}, true},
    {"Iterator", {}, true},
    {"Map", {}, true},
    {"HashMap", {"AbstractMap", "Map", "Cloneable", "Serializable"}},
    {"LinkedHashMap", {"HashMap", "AbstractMap", "Map", "Cloneable", "Serializable"}},
    {"TreeMap", {"NavigableMap", "SortedMap", "AbstractMap", "Map", "Cloneable", "Serializable"}},
    // (Types overload families take beside streams: `closeQuietly(Socket)`
    // next to `closeQuietly(OutputStream)`, `create(File, ..)` next to
    // `create(OutputStream, ..)`.)
    {"File", {"Serializable", "Comparable"}},
    {"Path", {"Comparable", "Iterable", "Watchable"}, true},
    {"URL", {"Serializable"}},
    {"URI", {"Serializable", "Comparable"}},
    {"Socket", {"Closeable", "AutoCloseable"}},
    {"ServerSocket", {"Closeable", "AutoCloseable"}},
    {"Selector", {"Closeable", "AutoCloseable"}},
    // (`constructType(cls)` of a `Class<?> cls` is `constructType(Type)`,
    // never `constructType(TypeReference<?>)` beside it.)
    {"Class", {"Type", "GenericDeclaration", "AnnotatedElement", "Serializable"}, false, true},
};

const PlatformClass* platform_class(std::string_view name) {
  for (const PlatformClass& c : kPlatformClasses)
    if (c.name == name) return &c;
  return nullptr;
}

// Whether `name` is a type the table says some of its classes are, or one
// of them: only of such a type can the table say a class is not one.
bool platform_type(std::string_view name) {
  for (const PlatformClass& c : kPlatformClasses)
    if (c.name == name || std::ranges::find(c.is, name) != c.is.end()) return true;
  return false;
}

bool type_parameter_name(std::string_view name);

// How near a type of the table a platform class is among what it is, for
// Java's choice of the most specific overload: 7 for its first (nearest)
// type, less for those after, 0 for a type the table does not give it
// (`copyOf(list)` of a List is `copyOf(Collection)` beside
// `copyOf(Iterable)`). The table lists a class's types nearest first.
int platform_nearness(std::string_view argument, std::string_view parameter) {
  if (argument.starts_with('=')) argument.remove_prefix(1);
  const PlatformClass* cls = platform_class(argument);
  if (cls == nullptr) return 0;
  const auto at = std::ranges::find(cls->is, parameter);
  if (at == cls->is.end()) return 0;
  return 7 - std::min<int>(static_cast<int>(at - cls->is.begin()), 6);
}

// How a platform class meets a class parameter: -1 a type of the table it
// is not, 0 unknown (a type it is, which converts as any base does and
// ranks below the class itself: `append(StringBuffer)` beside
// `append(Appendable)`; a class the table does not hold; a type it does
// not name, a project's interface, Object).
int platform_meets(std::string_view argument, std::string_view parameter) {
  const PlatformClass* cls = platform_class(argument);
  if (cls == nullptr || std::ranges::find(cls->is, parameter) != cls->is.end()) return 0;
  if (cls->final_class && parameter != "Object" && !type_parameter_name(parameter)) return -1;
  return platform_type(parameter) ? -1 : 0;
}

// A name only a type parameter has (`T`, `E`, `V2`, and a class's
// spelled out in capitals, commons-math's `FUNC` of `optimize(int, FUNC
// f, ..)`): what it stands for is not known here. (The platform's classes
// written in capitals are classes.)
bool type_parameter_name(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kCapitalClasses = {"URL", "URI", "UUID", "CRC32"};
  return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
         std::ranges::all_of(name.substr(1), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }) &&
         (name.size() <= 2 || std::ranges::find(kCapitalClasses, name) == kCapitalClasses.end());
}

// Whether an object whose kind lists its class's bases (kind_with_bases)
// has `parameter` among them.
bool among_bases(std::string_view argument, std::string_view parameter) {
  if (const std::size_t dot = parameter.rfind('.'); dot != std::string_view::npos) parameter.remove_prefix(dot + 1);
  const std::size_t bar = argument.find('|');
  if (bar == std::string_view::npos) return false;
  for (std::string_view base : base::split_outside_brackets(argument.substr(bar + 1), '|'))
    if (!base.empty() && base == parameter) return true;
  return false;
}

// How near a base of an object's class `parameter` is, its kind listing
// the class's bases nearest first (kind_with_bases): 7 for the first, less
// for those after, 0 for one it does not list. Of `distance(Vector<..>)`
// and `distance(Point<..>)`, a Vector2D implementing Vector, which
// extends Point, takes the first: Java's most specific overload.
int base_nearness(std::string_view argument, std::string_view parameter) {
  if (const std::size_t dot = parameter.rfind('.'); dot != std::string_view::npos) parameter.remove_prefix(dot + 1);
  const std::size_t bar = argument.find('|');
  if (bar == std::string_view::npos) return 0;
  int at = 0;
  for (std::string_view base : base::split_outside_brackets(argument.substr(bar + 1), '|')) {
    if (!base.empty() && base == parameter) return 7 - std::min(at, 6);
    ++at;
  }
  return 0;
}

// How such an object meets a class parameter: 2 its own class, 1 a base
// or Object (a base ranks first, overload_fit), -1 a class that is none of
// a closed hierarchy's; of an open one (a library base, whose own bases
// are unknown) any other class may still be one, as before.
int hierarchy_meets(std::string_view argument, std::string_view parameter) {
  // (A nested class as the parameter writes it, `Languages.LanguageSet`,
  // is its last name, as the argument's class is kept.)
  if (const std::size_t dot = parameter.rfind('.'); dot != std::string_view::npos) parameter.remove_prefix(dot + 1);
  if (argument.substr(0, argument.find('|')) == parameter) return 2;
  if (among_bases(argument, parameter) || parameter == "Object" || type_parameter_name(parameter)) return 1;
  if (!argument.ends_with('?')) return -1;
  // (An open hierarchy whose library superclass the platform table holds
  // has that class's superclasses for the rest of its chain: a class of
  // the table none of them is, `File` for a stream over InputStream, is no
  // class the object can be. Interfaces it may still implement.)
  const PlatformClass* wanted = platform_class(parameter);
  if (wanted == nullptr || wanted->interface) return 1;
  const std::size_t bar = argument.find('|');
  for (std::string_view base : base::split_outside_brackets(argument.substr(bar + 1), '|'))
    if (const PlatformClass* cls = platform_class(base); cls != nullptr && !cls->interface) return -1;
  return 1;
}

// How a Java text meets a class parameter: only Object, a type parameter
// or an interface String implements takes it, never a class of the
// project (`builder("-x")` is `builder(String, String...)`, not
// `builder(OptionSpec)`; `createSuiteDescription(name)` of a String field
// is not `createSuiteDescription(Class<?>)`).
int text_meets_class(std::string_view parameter) {
  static constexpr std::array<std::string_view, 5> kTextBases = {"Object", "Comparable", "Serializable", "Constable",
                                                                  "CharSequence"};
  return std::ranges::find(kTextBases, parameter) != kTextBases.end() || type_parameter_name(parameter) ? 1 : -1;
}

// Java's boxes, the only classes a number, character or boolean becomes
// (and the only ones that become one again).
bool java_box(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kBoxes = {"Integer", "Long",  "Short",   "Byte",
                                                             "Double",  "Float", "Boolean", "Character"};
  return std::ranges::find(kBoxes, name) != kBoxes.end();
}

// How a Java number, character or boolean meets a class parameter: boxed,
// only by its box and what a box is (Object, Number, Comparable,
// Serializable, Constable, ConstantDesc) or a type parameter, never by a
// class of the project (`assertEquals(0, list.size())` is no
// `assertEquals(Node, Node)` a test base declares). 0 where it may.
int primitive_meets_class(std::string_view parameter) {
  static constexpr std::array<std::string_view, 6> kBoxBases = {"Object",       "Number",    "Comparable",
                                                                "Serializable", "Constable", "ConstantDesc"};
  return java_box(parameter) || std::ranges::find(kBoxBases, parameter) != kBoxBases.end() ||
                 type_parameter_name(parameter)
             ? 0
             : -1;
}

// How an argument's kind meets a parameter's: -1 never (a string literal
// for an int), 0 by a conversion or unknown, 1 a close conversion, 2 the
// kind itself.
// Whether a Java parameter takes any array as it is.
bool array_takes(std::string_view parameter) {
  return parameter == "Object" || parameter == "Cloneable" || parameter == "Serializable" ||
         type_parameter_name(parameter);
}

int meets(std::string_view argument, std::string_view parameter, bool objects) {
  // A `va_list` is handed on only by a variable declared so (`Error(msg,
  // ap)` in a variadic function); any other argument is one of the `...`
  // that the variadic twin (`Error(const char*, ...)`) takes.
  if (parameter == "va_list") return argument == "=va_list" ? 2 : -1;
  if (argument.empty() || parameter.empty()) return 0;
  // A C++ parameter of a one-letter type (`T &flag`, `T a` of `template
  // <typename T>`) is a template's: it takes a number, a text or an object
  // of any class as it is, where a parameter of some other class
  // (`std::function<...>`, `const b2Vec2&`) takes them only by a
  // conversion, if at all. (A signature keeps no template head to say so.)
  if (!objects && parameter.size() == 1 && parameter.front() >= 'A' && parameter.front() <= 'Z') return 1;
  const auto is_class = is_class_kind;
  const bool class_parameter = is_class(parameter);
  // A C++ field of a class (kFieldOfClass): the class itself, or a
  // pointer to it, its declaration's `*` not kept with the type. (A Java
  // object's kind with its bases ends in the same mark when they are open,
  // after a "|".)
  if (argument.front() == '=' && argument.ends_with(kFieldOfClass) && argument.find('|') == std::string_view::npos) {
    argument = argument.substr(1, argument.size() - 2);
    if (argument == parameter) return 2;
    if (parameter == kArrayReference) return -1;
    return parameter.front() == '*' ? 1 : 0;
  }
  if (argument.front() == '=') {
    // A declared type: the same kind is a match, anything else may still
    // convert (a derived class, a constructor taking it); an object of a
    // class more likely goes to a parameter of some class (a base, an
    // interface, Java's Object) than to a number, text or array.
    argument.remove_prefix(1);
    if (const std::size_t bar = argument.find('|'); bar != std::string_view::npos) {
      if (class_parameter && !parameter.starts_with("[]")) return hierarchy_meets(argument, parameter);
      argument = argument.substr(0, bar);
    }
    if (argument == parameter) return 2;
    // (A C++ object of a class, a string object among them, is no array:
    // `Size(bits)` of a `std::vector` field is `Size(const Container&)`.)
    if (!objects && parameter == kArrayReference && (is_class(argument) || argument == "\"")) return -1;
    // (A C++ number of one type meets one of another by a conversion.)
    if (!objects && is_number_kind(argument) && is_number_kind(parameter)) return 1;
    // (A pointer to a const object binds no pointer to a mutable one; a
    // pointer to a mutable object binds either, its own the closer:
    // `findsimplematch(const Token*, ..)` beside `(Token*, ..)`.)
    if (argument == kConstPointee && parameter == "*") return 0;
    if (argument == "*" && parameter == kConstPointee) return 1;
    // (A declared character pointer takes a string class's constructor; a
    // string object never becomes a character pointer.)
    if (argument.front() == '"' && !parameter.empty() && parameter.front() == '"')
      return argument == kCharPointer ? 1 : 0;
    // (Arrays of two classes: the element may convert as a class does; one
    // of an element's own class ranked first. Of a primitive, as before.)
    if (objects && argument.size() > 2 && parameter.size() > 2 && argument.starts_with("[]") &&
        parameter.starts_with("[]")) {
      static constexpr std::string_view kPrimitiveElements[] = {"int",    "long",    "short", "byte",
                                                                "float", "double", "boolean", "char"};
      const auto primitive = [](std::string_view kind) {
        return std::ranges::find(kPrimitiveElements, kind.substr(2)) != std::end(kPrimitiveElements);
      };
      // (An array of arrays is an element only of an array of Object.)
      if (argument == "[][]") return parameter == "[]Object" ? 1 : -1;
      if (!primitive(argument) && !primitive(parameter)) return 1;
    }
    // (A Java text is an object, `equal(Object, Object)`'s, and never an
    // array or a number.)
    if (objects && argument == "\"") return class_parameter ? text_meets_class(parameter) : -1;
    if (parameter.size() > 1 && (parameter.front() == '0' || parameter.front() == '.') &&
        (argument.front() == '0' || argument.front() == '.'))
      return meets_exact_number(argument, parameter);
    // (A C pointer is handed to an array parameter as it is.)
    if ((argument.front() == '*' && parameter.starts_with("[]")) || (argument.starts_with("[]") && parameter.front() == '*'))
      return 2;
    if (objects && class_parameter && platform_meets(argument, parameter) < 0) return -1;
    // (A Java object of a class is never an array: `deleteFile(path,
    // StandardDeleteOption.X)` is `(Path, DeleteOption...)`, not `(Path,
    // LinkOption[], DeleteOption...)`. Nor is an array a text, a number,
    // a boolean or a character: `write(bytes)` of a `byte[]` is no
    // `write(String)` or `write(int)`.)
    if (objects && is_class(argument) && parameter.starts_with("[]")) return -1;
    if (objects && argument.starts_with("[]") && !parameter.starts_with("[]") && !class_parameter) return -1;
    // (Nor one of the platform's streams, readers or collections: `super.
    // write(bytes)` of a `byte[] bytes` is no `write(InputStream)`. A
    // project's class may still be meant where the array's declaration
    // was misread, a local of its name in another block.)
    if (objects && argument.starts_with("[]") && class_parameter && !array_takes(parameter) && platform_type(parameter))
      return -1;
    // (Nor is a Java number, cast or declared so, an array or a text:
    // `assertEquals((double) 0, v)` is no `assertEquals(byte[], byte[])`.)
    if (objects && (is_number_kind(argument) || argument == "b") &&
        (parameter.starts_with("[]") || parameter.front() == '"'))
      return -1;
    if (objects && (is_number_kind(argument) || argument == "b") && class_parameter)
      return primitive_meets_class(parameter);
    // (Nor is a Java object of a class a text, a number or a boolean:
    // String is final and no other class becomes one, and only a box
    // unboxes. `appendChild(node)` of a `Node node` is the base's
    // `appendChild(Node)`, never the subclass's own `appendChild(String)`.)
    if (objects && is_class(argument) && !type_parameter_name(argument) && !java_box(argument) &&
        (parameter.front() == '"' || is_number_kind(parameter) || parameter == "b"))
      return -1;
    return is_class(argument) && class_parameter ? 1 : 0;
  }
  const char a = argument.front();
  // (A Java text literal is a String.)
  if (class_parameter && objects && a == '"') return text_meets_class(parameter);
  // (A text a call builds, `"x" + name`, is a string object: a string
  // class of the project's own, `tstring`, takes it before a character
  // pointer could.)
  if (argument == kBuiltText) {
    if (class_parameter) return 1;
    if (parameter == kCharPointer) return 0;
  }
  // (A Java number, character or boolean literal is boxed for a class
  // parameter, if at all.)
  if (class_parameter && objects && (a == '0' || a == '.' || a == '\'' || a == 'b'))
    return primitive_meets_class(parameter);
  if (class_parameter) return 0;  // a constructor of the class may take the literal
  // A wide literal is text of wide characters only (`L"x"`, `u"x"`), and
  // a narrow one never is: `HasSubstr("x")` is no `HasSubstr(const
  // std::wstring&)`.
  if (argument == kWideText) return parameter == kWideText ? 2 : parameter.front() == '*' ? 0 : -1;
  if (parameter == kWideText) return -1;
  const char p = parameter.front();
  // (A C++ literal is an array of characters: a character pointer takes it
  // as it is, a string object only by a conversion, so `Parse("{}")` runs
  // `Parse(const Ch*)` beside `Parse(const std::basic_string<Ch>&)`.)
  if (a == '"' && !objects && p == '"' && parameter != kCharPointer && argument == "\"") return 1;
  if (a == '"') return p == '"' ? 2 : (p == 'b' || p == '*') ? 0 : -1;
  if (p == '"' || p == '*' || p == '[') return -1;  // no number, character or bool converts to a string or pointer
  // (A C++ integer literal is an `int`, a character one a `char`, any
  // other number type takes them by a conversion.)
  if (!objects && is_number_kind(parameter) && (a == '0' || a == '.' || a == '\''))
    return argument == parameter || (a == '\'' && parameter == "0char") ? 2 : 1;
  // (A Java literal is of one type: `1` an int, `1L` a long, `'c'` a
  // char, `1.5` a double.)
  if (parameter.size() > 1 && (p == '0' || p == '.') && (a == '0' || a == '.' || a == '\''))
    return meets_exact_number(argument, parameter);
  const char own = a == '\'' ? '0' : a;
  if (own == p) return 2;
  return 1;  // numbers, characters and bools convert into one another
}

// A stored signature writes a typed language's parameter as `name: Type`
// (Java's `list: List<String>`, `rest: Object...`); C and C++ keep the
// declaration as written, whose `::` is no such colon.
std::string_view declared_type_of(std::string_view piece) {
  const std::size_t colon = piece.find(':');
  if (colon == std::string_view::npos || piece.substr(colon, 2) == "::" || colon == 0) return piece;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_word_byte(piece[i]) && piece[i] != '$') return piece;
  return base::trim(piece.substr(colon + 1));
}

// A Java generic method's bounded type parameters, as its signature
// writes them before the list (`notEmpty<T extends Map<?, ?>>(..)`): each
// name with its first bound's type ("T" -> "Map<?, ?>"). A parameter of
// such a type takes what its bound takes.
std::vector<std::pair<std::string_view, std::string_view>> bounded_type_parameters(std::string_view head) {
  std::vector<std::pair<std::string_view, std::string_view>> bounds;
  const std::size_t open = head.find('<');
  if (open == std::string_view::npos || !head.ends_with('>')) return bounds;
  for (std::string_view piece : base::split_outside_brackets(head.substr(open + 1, head.size() - open - 2), ',')) {
    piece = base::trim(piece);
    const std::size_t extends = piece.find(" extends ");
    if (extends == std::string_view::npos) continue;
    std::string_view bound = base::trim(piece.substr(extends + 9));
    bound = base::trim(base::split_outside_brackets(bound, '&').front());
    bounds.emplace_back(base::trim(piece.substr(0, extends)), bound);
  }
  return bounds;
}

}  // namespace

namespace {

// The text between the angle brackets a template head (a C++ signature's
// text before its parameter list) opens with: "typename T, class U" of
// "template <typename T, class U> T f"; nothing for a head of no template
// or one whose list does not close.
std::optional<std::string_view> template_parameter_text(std::string_view head) {
  head = without_unnamed_namespace_mark(head);
  if (!head.starts_with("template")) return std::nullopt;
  head = base::trim(head.substr(8));
  if (!head.starts_with('<')) return std::nullopt;
  int depth = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '<') ++depth;
    else if (head[i] == '>' && --depth == 0) return head.substr(1, i - 1);
  }
  return std::nullopt;
}

// Whether `head`, a C++ signature's text before its parameter list,
// starts with a template's own head none of whose parameters `list`
// names. A head written "template <...>" (one too long or too tangled to
// keep) says nothing of its names, and counts as deduced.
bool undeduced_template(std::string_view head, std::string_view list) {
  const std::optional<std::string_view> listed = template_parameter_text(head);
  if (!listed) return false;
  const std::string_view parameters = base::trim(*listed);
  if (parameters.empty() || parameters == "...") return false;
  for (std::string_view piece : base::split_outside_brackets(parameters, ',')) {
    piece = base::trim(base::split_outside_brackets(piece, '=').front());
    std::size_t start = piece.size();
    while (start > 0 && is_word_byte(piece[start - 1])) --start;
    const std::string_view name = piece.substr(start);
    // (`typename = void` names nothing; `typename T` is named `T`. A
    // head kept in part, "<typename T, ...>", may name more.)
    // (Nor does one whose `enable_if` is kept only by its tests,
    // "enable_if<std::is_const<T>>": its parameter was written otherwise.)
    if (piece == "..." || piece.starts_with("enable_if<")) return false;
    if (name.empty() || start == 0 || name == "typename" || name == "class") continue;
    if (holds_word(list, name)) return false;
  }
  return true;
}

// The names of the type parameters `head` (a C++ signature's text
// before its parameter list) opens with (`template <typename T1, class
// T2, typename std::enable_if<..>::type* = nullptr>` gives T1 and T2);
// none for a head of no template.
std::vector<std::string_view> template_type_names(std::string_view head) {
  std::vector<std::string_view> names;
  const std::optional<std::string_view> parameters = template_parameter_text(head);
  if (!parameters) return names;
  for (std::string_view item : base::split_outside_brackets(*parameters, ',')) {
    item = base::trim(base::split_outside_brackets(item, '=').front());
    for (std::string_view word : {std::string_view("typename "), std::string_view("class ")})
      if (item.starts_with(word)) {
        const std::string_view name = base::trim(item.substr(word.size()));
        if (!name.empty() && std::ranges::all_of(name, is_word_byte)) names.push_back(name);
      }
  }
  return names;
}

// Whether a parameter declared `declared` takes the head's type
// parameter as it is: `T v`, `const T& v`, `T const& v`, `T&& v`.
bool takes_type_parameter(std::string_view declared, const std::vector<std::string_view>& names) {
  std::string_view type = base::trim(declared);
  // (The name declared after the type, if any.)
  std::size_t end = type.size();
  while (end > 0 && is_word_byte(type[end - 1])) --end;
  if (end > 0 && end < type.size()) type = base::trim(type.substr(0, end));
  while (!type.empty() && (type.back() == '&' || type.back() == ' ')) type.remove_suffix(1);
  if (type.starts_with("const ")) type = base::trim(type.substr(6));
  if (type.ends_with(" const")) type = base::trim(type.substr(0, type.size() - 6));
  return std::ranges::find(names, type) != names.end();
}

// The head's type parameters an `enable_if` asks to be text
// (`std::is_constructible<std::string, T>::value`), and those it asks not
// to be const (`!std::is_const<T>::value`).
void enable_if_tested_types(std::string_view head, std::vector<std::string_view>& text,
                            std::vector<std::string_view>& mutable_only) {
  for (std::size_t at = head.find("is_const<"); at != std::string_view::npos; at = head.find("is_const<", at + 9)) {
    const std::size_t close = head.find('>', at);
    const std::string_view name = base::trim(head.substr(at + 9, close - at - 9));
    if (close == std::string_view::npos || name.empty() || !std::ranges::all_of(name, is_word_byte)) continue;
    std::size_t before = at;
    if (before >= 5 && head.substr(before - 5, 5) == "std::") before -= 5;
    while (before > 0 && head[before - 1] == ' ') --before;
    if (before > 0 && head[before - 1] == '!') mutable_only.push_back(name);
  }
  static constexpr std::string_view kText = "is_constructible<std::string,";
  for (std::size_t at = head.find(kText); at != std::string_view::npos; at = head.find(kText, at + kText.size())) {
    const std::size_t close = head.find('>', at);
    const std::size_t start = at + kText.size();
    const std::string_view name = base::trim(head.substr(start, close - start));
    if (close != std::string_view::npos && !name.empty() && std::ranges::all_of(name, is_word_byte)) text.push_back(name);
  }
}

// The type parameter a parameter declared `declared` takes by a plain
// reference (`T& v`, no `const`, no `&&`), else "".
std::string_view plain_reference_type(std::string_view declared) {
  std::string_view type = base::trim(declared);
  std::size_t end = type.size();
  while (end > 0 && is_word_byte(type[end - 1])) --end;
  if (end > 0 && end < type.size()) type = base::trim(type.substr(0, end));
  if (!type.ends_with('&') || type.ends_with("&&")) return {};
  type = base::trim(type.substr(0, type.size() - 1));
  return std::ranges::all_of(type, is_word_byte) ? type : std::string_view();
}

}  // namespace

ParameterShape parameter_shape(std::string_view signature, bool exact_primitives) {
  // A definition that repeats its declaration's default as a comment
  // (`MaterialReader *readMatFn /*= NULL*/`) gives that parameter none.
  // (Other comments stay: `uint16_t /*formatFlags*/` is read with the
  // comment for its name, its type kept.)
  std::string uncommented;
  for (std::size_t at = signature.find("/*"); at != std::string_view::npos; at = signature.find("/*", at + 2)) {
    const std::size_t end = signature.find("*/", at + 2);
    if (end == std::string_view::npos) break;
    const std::string_view inside = base::trim(signature.substr(at + 2, end - at - 2));
    if (!inside.starts_with('=')) continue;
    if (uncommented.empty()) uncommented = std::string(signature);
    std::fill(uncommented.begin() + static_cast<std::ptrdiff_t>(at),
              uncommented.begin() + static_cast<std::ptrdiff_t>(end + 2), ' ');
    signature = uncommented;
  }
  ParameterShape shape;
  shape.least = shape.most = -1;
  shape.static_method = signature.starts_with(kStaticSignaturePrefix);
  // The list opens at the first "(" outside type arguments.
  int angle = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (signature[i] == '<') ++angle;
    else if (signature[i] == '>' && angle > 0) --angle;
    else if (signature[i] == '(' && angle == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return shape;
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = open; i < signature.size(); ++i) {
    if (signature[i] == '(') ++depth;
    else if (signature[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return shape;
  // (A trailing return type's `const` is the result's, not the method's.)
  std::string_view after = signature.substr(close + 1);
  after = after.substr(0, after.find("->"));
  for (std::size_t at = after.find("const"); at != std::string_view::npos; at = after.find("const", at + 5)) {
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if ((at == 0 || !word(after[at - 1])) && (at + 5 >= after.size() || !word(after[at + 5]))) {
      shape.const_qualified = true;
      break;
    }
  }
  const std::string_view list = base::trim(signature.substr(open + 1, close - open - 1));
  shape.undeduced_template = !exact_primitives && undeduced_template(signature.substr(0, open), list);
  const auto bounds = exact_primitives ? bounded_type_parameters(base::trim(signature.substr(0, open)))
                                       : std::vector<std::pair<std::string_view, std::string_view>>();
  const std::vector<std::string_view> head_types =
      exact_primitives ? std::vector<std::string_view>() : template_type_names(signature.substr(0, open));
  std::vector<std::string_view> text_types, mutable_types;
  if (!head_types.empty()) enable_if_tested_types(signature.substr(0, open), text_types, mutable_types);
  shape.least = shape.most = 0;
  if (list.empty() || list == "void") return shape;
  bool defaulted = false;
  for (std::string_view piece : base::split_outside_brackets(list, ',')) {
    // (A comment left in a parameter is one word, its name where it
    // stands for one, never part of the type: `std::nullptr_t /* lhs */`
    // is no pointer.)
    std::string without_comments;
    if (piece.find("/*") != std::string_view::npos || piece.find("//") != std::string_view::npos) {
      without_comments = blank_comments(piece, CommentStyle::CFamily);
      for (std::size_t i = 0; i + 1 < piece.size() && i < without_comments.size(); ++i)
        if (piece[i] == '/' && (piece[i + 1] == '*' || piece[i + 1] == '/') && without_comments[i] == ' ')
          without_comments[i] = '_';
      piece = without_comments;
    }
    std::vector<std::string_view> sides = base::split_outside_brackets(piece, '=');
    if (shape.most < 32 && !head_types.empty() && takes_type_parameter(sides.front(), head_types))
      shape.deduced_places |= std::uint32_t{1} << shape.most;
    if (shape.most < 32 && !(text_types.empty() && mutable_types.empty()))
      if (const std::string_view referred = plain_reference_type(sides.front()); !referred.empty()) {
        if (std::ranges::find(text_types, referred) != text_types.end())
          shape.text_places |= std::uint32_t{1} << shape.most;
        if (std::ranges::find(mutable_types, referred) != mutable_types.end())
          shape.mutable_places |= std::uint32_t{1} << shape.most;
      }
    const std::string_view declared = declared_type_of(base::trim(sides.front()));
    const bool pack = pack_follows(declared);
    if (sides.size() > 1) defaulted = true;
    ++shape.most;
    if (!defaulted && !pack) ++shape.least;
    if (pack) shape.variadic = true;
    bool array = false;
    std::string type = declared == "..." ? std::string() : type_of_parameter(declared, array);
    if (pack) {
      // `A&&... args`, `T... rest`: the element's type.
      if (std::size_t dots = type.rfind("..."); dots != std::string::npos) type.erase(dots);
    }
    for (const auto& [name, bound] : bounds)
      if (base::trim(type) == name) type = std::string(bound);
    if (shape.most > 1) shape.kinds += ',';
    shape.kinds += type.empty() ? std::string() : kind_of_type(type, array, exact_primitives);
  }
  return shape;
}

// The declared types of a C# signature's parameters as written
// (`ReadString(this IBinaryReader reader, Encoding encoding) -> string`
// gives "Encoding"), an extension's `this` one left out.
std::vector<std::string> csharp_parameter_types(std::string_view signature) {
  if (const std::size_t arrow = signature.rfind(") -> "); arrow != std::string_view::npos)
    signature = signature.substr(0, arrow + 1);
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos || !signature.ends_with(')')) return {};
  std::vector<std::string> types;
  const std::string_view list = signature.substr(open + 1, signature.size() - open - 2);
  if (base::trim(list).empty()) return types;
  for (std::string_view declared : base::split_outside_brackets(list, ',')) {
    declared = base::trim(declared.substr(0, declared.find('=')));
    if (declared.starts_with("this ")) continue;
    for (std::string_view modifier : {"params ", "ref ", "out ", "in "})
      if (declared.starts_with(modifier)) declared = base::trim(declared.substr(modifier.size()));
    const std::size_t last = declared.rfind(' ');
    types.emplace_back(last == std::string_view::npos ? std::string_view() : base::trim(declared.substr(0, last)));
  }
  return types;
}

bool csharp_plain_value_type(std::string_view type) {
  static constexpr std::string_view kPlain[] = {"sbyte", "byte",  "short", "ushort", "int",     "uint", "long",
                                                "ulong", "char",  "float", "double", "decimal", "bool"};
  return std::ranges::find(kPlain, type) != std::end(kPlain);
}

std::string csharp_kind_class(std::string_view kind) {
  if (!kind.starts_with('=')) return {};
  kind.remove_prefix(1);
  if (kind.ends_with(kFieldOfClass)) kind.remove_suffix(1);
  if (const std::size_t dot = kind.rfind('.'); dot != std::string_view::npos) kind.remove_prefix(dot + 1);
  if (kind.empty() || !(kind.front() >= 'A' && kind.front() <= 'Z')) return {};
  // (A type parameter, `T`, `TValue`, may be anything; the platform's
  // names of numbers and truth values, `Int32`, are numbers.)
  if (kind == "T" || (kind.size() > 1 && kind[0] == 'T' && kind[1] >= 'A' && kind[1] <= 'Z')) return {};
  static constexpr std::string_view kPlainNames[] = {"Int16",  "Int32",  "Int64",   "UInt16", "UInt32",
                                                     "UInt64", "Byte",   "SByte",   "Char",   "Boolean",
                                                     "Single", "Double", "Decimal", "IntPtr", "UIntPtr"};
  if (std::ranges::find(kPlainNames, kind) != std::end(kPlainNames)) return {};
  return std::ranges::all_of(kind, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; })
             ? std::string(kind)
             : std::string();
}

ParameterShape csharp_parameter_shape(std::string_view signature) {
  // The list is the last group the signature closes (a tuple result,
  // `(int, string) Split(..)`, opens one before it), and a default's text
  // (`string separator = ", "`) holds no comma or bracket that counts.
  ParameterShape none;
  none.least = none.most = -1;
  // (The resolver reads a method's declared result after its list, as
  // " -> Type".)
  if (const std::size_t arrow = signature.rfind(") -> "); arrow != std::string_view::npos)
    signature = signature.substr(0, arrow + 1);
  if (!signature.ends_with(')')) return none;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = signature.size(), depth = 0; i-- > 0;) {
    if (signature[i] == ')') ++depth;
    else if (signature[i] == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return none;
  std::string list(signature.substr(open));
  char quote = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quote == 0) {
      if (c == '"' || c == '\'') quote = c;
    } else if (c == '\\' && i + 1 < list.size()) {
      list[i] = list[i + 1] = 'x';
      ++i;
    } else if (c == quote) {
      quote = 0;
    } else {
      list[i] = 'x';
    }
  }
  ParameterShape shape = parameter_shape(list);
  shape.kinds.clear();
  if (shape.most <= 0) return shape;
  const std::vector<std::string_view> pieces =
      base::split_outside_brackets(std::string_view(list).substr(1, list.size() - 2), ',');
  if (base::trim(pieces.back()).starts_with("params ")) {
    shape.variadic = true;
    shape.least = std::min(shape.least, shape.most - 1);
  }
  if (base::trim(pieces.front()).starts_with("this ")) {
    --shape.most;
    shape.least = std::max(shape.least - 1, 0);
    shape.extension = true;
  }
  return shape;
}

std::string_view type_parameter_bound(std::string_view signature, std::string_view type) {
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return {};
  for (const auto& [name, bound] : bounded_type_parameters(base::trim(signature.substr(0, open))))
    if (name == base::trim(type)) return bound;
  return {};
}

std::string type_kind(std::string_view type, bool exact_primitives) {
  bool array = false;
  std::string_view text = base::trim(type);
  if (text.ends_with("[]")) {
    array = true;
    text = base::trim(text.substr(0, text.size() - 2));
  }
  return text.empty() ? std::string() : kind_of_type(text, array, exact_primitives);
}

int java_promotion_rank(std::string_view kind) {
  if (kind.starts_with("=")) kind.remove_prefix(1);
  if (kind == "0" || kind == "'" || kind == "0int" || kind == "0short" || kind == "0byte" || kind == "0char") return 1;
  if (kind == "0long") return 2;
  if (kind == ".float") return 3;
  if (kind == "." || kind == ".double") return 4;
  return 0;
}

std::string literal_kind(std::string_view argument) {
  std::string_view text = base::trim(argument);
  if (text.empty()) return {};
  // Encoding prefixes: L"", u8"", R"(...)"; all but u8's make wide text.
  std::size_t at = 0;
  while (at < text.size() && at < 3 && (text[at] == 'L' || text[at] == 'u' || text[at] == 'U' || text[at] == '8' ||
                                       text[at] == 'R'))
    ++at;
  const std::string_view prefix = text.substr(0, at);
  const bool wide = prefix.find_first_of("LU") != std::string_view::npos ||
                    (prefix.find('u') != std::string_view::npos && prefix.find("u8") == std::string_view::npos);
  if (at < text.size() && text[at] == '"') return wide ? std::string(kWideText) : "\"";
  if (at < text.size() && text[at] == '\'') return "'";
  if (text == "true" || text == "false") return "b";
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return {};
  if (text.starts_with("0x") || text.starts_with("0X")) return "0";
  for (char c : text)
    if (c == '.' || c == 'e' || c == 'E' || c == 'f' || c == 'F') return ".";
  return "0";
}

std::string field_kind(std::string_view type) {
  const std::string kind = type_kind(type);
  if (kind.empty()) return {};
  return "=" + kind + (is_class_kind(kind) ? std::string(1, kFieldOfClass) : std::string());
}

std::string without_deferred_results(std::string_view kinds) {
  if (kinds.find(kDeferredResult) == std::string_view::npos) return std::string(kinds);
  std::string out;
  for (std::string_view item : base::split_outside_brackets(kinds, ',')) {
    out += item.starts_with(kDeferredResult) ? std::string_view() : item;
    out += ',';
  }
  out.pop_back();
  return out;
}

bool platform_class_known(std::string_view name) { return platform_class(name) != nullptr; }

std::vector<std::string_view> platform_supertypes(std::string_view name) {
  std::vector<std::string_view> types;
  if (const PlatformClass* cls = platform_class(name))
    for (std::string_view type : cls->is)
      if (!type.empty()) types.push_back(type);
  return types;
}

std::string kind_with_bases(std::string_view cls, const std::vector<std::string>& bases, bool closed) {
  std::string kind = "=" + std::string(cls);
  for (const std::string& base : bases) kind += "|" + base;
  kind += closed ? "|" : "|?";
  return kind;
}

int method_reference_fit(const ParameterShape& shape, int reference_counts) {
  if (shape.least < 0) return 0;
  const int instance = (reference_counts >> kReferenceInstanceShift) & 0xff;
  const int counts = shape.static_method || instance == 0 ? reference_counts & 0xff : instance;
  int best = 0;
  for (int n = 0; n < 8; ++n) {
    if ((counts & (1 << n)) == 0) continue;
    if (!shape.variadic && n >= shape.least && n <= shape.most) best = 2;
    else if (shape.variadic && n >= shape.least) best = std::max(best, 1);
  }
  return best;
}

bool java_closer_overload_possible(const ParameterShape& shape, int arity, std::string_view argument_kinds) {
  if (arity <= 0 || shape.least < 0 || argument_kinds.empty()) return false;
  const std::vector<std::string_view> arguments = base::split_outside_brackets(argument_kinds, ',');
  if (arguments.size() != static_cast<std::size_t>(arity)) return false;
  for (std::string_view argument : arguments)
    if (argument.empty() || argument == kNullPointer || argument.front() == kDeferredResult) return false;
  if (shape.variadic && arity >= shape.most - 1) return true;
  const std::vector<std::string_view> parameters = base::split_outside_brackets(shape.kinds, ',');
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (i >= parameters.size() || meets(arguments[i], parameters[i], true) < 2) return true;
  return false;
}

int overload_fit(const ParameterShape& shape, int arity, std::string_view argument_kinds) {
  if (shape.least < 0 || arity < 0) return 0;
  if (shape.extension && arity > shape.most && !shape.variadic) {
    ParameterShape through_class = shape;
    through_class.extension = false;
    ++through_class.least;
    ++through_class.most;
    const int fits = overload_fit(through_class, arity, argument_kinds);
    return fits < 0 ? fits : std::max(fits - kFixedListBonus - 1, 0);
  }
  // (Lower than a list the arguments' kinds rule out: where the kinds
  // rule out every overload, a conversion they do not show runs, WABT's
  // `Emit(opcode, memidx, offset)` of an `Opcode` whose `operator Enum()`
  // meets `Emit(Opcode::Enum, u32, u32)`, and it is one of those the count
  // fits, never the one-parameter `Emit(u32)`.)
  if (arity < shape.least || (arity > shape.most && !shape.variadic)) return kCountUnfit;
  const std::vector<std::string_view> parameters = base::split_outside_brackets(shape.kinds, ',');
  std::vector<std::string_view> arguments =
      argument_kinds.empty() ? std::vector<std::string_view>() : base::split_outside_brackets(argument_kinds, ',');
  for (std::string_view& argument : arguments)
    if (argument == kNullPointer) argument = {};
  int score = 0;
  // Of overloads that fit alike, those taking a class where nothing is
  // known of the argument rank first and those taking an array there
  // last: an unknown argument is more often an object than a number or an
  // array (`assertEquals(expected, actual)` is the Object overload, not
  // the long, double or Object[] one).
  int unknown_to_class = 0;
  bool unknown_to_array = false;
  // (And of those, one taking a base of an object's class before Object:
  // `print(ReadableInstant)` beside `print(Object)` for a DateTime.)
  bool to_base = false;
  // (And of those, one taking the nearest of the types the platform's
  // class of the argument is.)
  int nearness = 0;
  for (std::size_t i = 0; shape.unknown_is_object && i < static_cast<std::size_t>(arity); ++i) {
    if (shape.variadic && i + 1 >= static_cast<std::size_t>(shape.most)) break;
    if (i >= parameters.size()) break;
    if (i < arguments.size() && !arguments[i].empty()) continue;
    if (parameters[i].starts_with("[]")) unknown_to_array = true;
    else if (is_class_kind(parameters[i])) ++unknown_to_class;
  }
  // In C++, of overloads that fit alike, one whose parameter is the
  // template's own type (`T v`, a one-letter type) where nothing is known
  // of the argument: that parameter takes any argument as it is, while one
  // of some class (`vec<L, T, Q> const&`) takes only that class. So it
  // does an object of a declared class (`enable(T flag)` beside `enable(
  // SimpleEnableGroup<T> group)` given a `Certainty`), which another class
  // takes only by a conversion.
  int unknown_to_template = 0;
  for (std::size_t i = 0; !shape.unknown_is_object && i < static_cast<std::size_t>(arity); ++i) {
    if (shape.variadic && i + 1 >= static_cast<std::size_t>(shape.most)) break;
    if (i >= parameters.size()) break;
    const bool object = i < arguments.size() && arguments[i].size() > 1 && arguments[i].front() == '=' &&
                        is_class_kind(arguments[i].substr(1, arguments[i].find_first_of("|?") - 1));
    if (i < arguments.size() && !arguments[i].empty() && !object) continue;
    const std::string_view parameter = parameters[i];
    if (parameter.size() == 1 && parameter.front() >= 'A' && parameter.front() <= 'Z') ++unknown_to_template;
  }
  // And of those, one taking a text class of the project's own where a
  // text literal is passed (`begins_with(ro_substr)` for `begins_with(":
  // ")`), before one taking a character of the class's template, which the
  // literal fits alike only because no template head says what it is.
  int text_to_text_class = 0;
  for (std::size_t i = 0; !shape.unknown_is_object && i < arguments.size() && i < parameters.size() &&
                          i < static_cast<std::size_t>(std::max(arity, 0));
       ++i)
    if (arguments[i] == "\"" && parameters[i].size() > 1 && parameters[i].front() == '"' &&
        parameters[i] != kCharPointer)
      ++text_to_text_class;
  // Java takes a method of fixed arity the arguments fit before one whose
  // varargs they leave empty (`checkArgument(b, "text")` is `(boolean,
  // Object)`, not `(boolean, String, Object...)`). Where the pack gathers
  // arguments, what each fits decides as before: whether a fixed one
  // fits is not known well enough here (`run(X.class)` is `run(Class<?>...)`,
  // not `run(Runner)`).
  bool empty_pack = shape.variadic && arity == shape.most - 1;
  for (std::size_t i = 0; i < arguments.size() && i < static_cast<std::size_t>(arity); ++i) {
    // What a trailing pack takes is its template's to say (`A&&...`);
    // only an argument of the pack's own kind counts (Java's
    // `Class<?>... classes` given `Foo.class`).
    if (shape.variadic && i + 1 >= static_cast<std::size_t>(shape.most)) {
      // (So does a Java array handed alone at the pack's place: `super(
      // writers)` of `Writer... writers` is the array the pack takes.)
      const bool array_for_pack = shape.unknown_is_object && arguments[i].starts_with("=[]") &&
                                  i + 1 == static_cast<std::size_t>(arity) &&
                                  i + 1 == static_cast<std::size_t>(shape.most);
      if (shape.most > 0 && static_cast<std::size_t>(shape.most) <= parameters.size()) {
        const std::string_view pack = parameters[shape.most - 1];
        if (array_for_pack) {
          // (An array of the pack's own element is the closer: `insert(i,
          // boolean[], boolean...)` given a boolean[] before `insert(i,
          // T[], T...)`.)
          const std::string_view element = arguments[i].substr(3);
          const bool exact = element.empty() || element.starts_with("[]") ||
                             meets("=" + type_kind(element, true), pack, true) == 2;
          score += exact ? 2 : 1;
        } else if (const int met = meets(arguments[i], pack, shape.unknown_is_object); met == 2) {
          score += 2;
        } else if (met < 0 && shape.unknown_is_object && is_class_kind(pack) && arguments[i].find('|') != std::string_view::npos) {
          // (A Java object whose class's hierarchy is known and holds no
          // class of the pack's is none of its elements: `enable(
          // MapperFeature.X)` is no `enable(JsonReadFeature...)`.)
          return -1;
        } else if (!shape.unknown_is_object && !arguments[i].empty() && (met == 1 || is_class_kind(pack))) {
          // (A C++ pack of a named type is a template's, `Params&&...`:
          // it takes what a one-letter template parameter takes, an
          // argument of a kind the call shows.)
          score += 1;
        }
      }
      continue;
    }
    if (i >= parameters.size()) break;
    // (See text_places and mutable_places.)
    if (i < 32 && (shape.text_places >> i & 1) != 0 && arguments[i].size() > 1 && arguments[i].starts_with('=') &&
        arguments[i][1] != '"')
      return -1;
    if (i < 32 && (shape.mutable_places >> i & 1) != 0 && arguments[i] == "\"") return -1;
    const int met = meets(arguments[i], parameters[i], shape.unknown_is_object);
    if (met < 0) return -1;
    score += met;
    to_base = to_base || (met == 1 && among_bases(arguments[i], parameters[i]));
    if (shape.unknown_is_object && met == 1)
      nearness += platform_nearness(arguments[i], parameters[i]) + base_nearness(arguments[i], parameters[i]);
    // (A Java array is an Object, a Cloneable and a Serializable, and of no
    // other class: `appendDetail(buffer, name, array)` of a `long[] array`
    // is `(.., Object)` before `(.., Collection<?>)`, both a conversion to
    // the score. Where the array's own declaration is misread, a local of
    // its name in another block, the class may still be the one meant.)
    if (shape.unknown_is_object && met == 0 && arguments[i].starts_with("=[]") && array_takes(parameters[i]))
      ++nearness;
    // (A Java number widened to a floating type, which the score counts
    // as no closer than a misread, still comes before its box: `setValue(
    // 1)` is `setValue(double)`, never `setValue(Object)`, as Java tries
    // every widening before boxing.)
    if (shape.unknown_is_object && met == 0 && widens_to_floating(arguments[i], parameters[i])) ++nearness;
  }
  // (A Java fixed-arity method whose arguments fit outranks every method
  // whose varargs would gather them; an argument met through its class's
  // bases outranks one met as any object.)
  const int java_fixed = shape.unknown_is_object && !empty_pack ? 1 << 24 : 0;
  return java_fixed + 2 * score * kFixedListBonus + (shape.variadic ? 0 : kFixedListBonus) +
         (to_base ? kFixedListBonus / 2 : 0) + std::min(nearness, 14) * 32 +
         std::min(unknown_to_class + unknown_to_template + text_to_text_class, 31) * 2 + (unknown_to_array ? 0 : 1);
}

}  // namespace parser

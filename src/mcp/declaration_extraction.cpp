// Per-language declaration patterns and the text clean-ups they run on; see
// declaration_extraction.h.
#include "mcp/declaration_extraction.h"

#include <cstdlib>
#include <set>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/regex.h"
#include "base/text.h"

namespace mcp {
namespace {

// How one expression's match becomes a declaration.
enum class Shape {
  RustFn, RustStruct, RustEnum, RustTrait,
  PyDef, PyClass,
  GoFunc, GoType,
  JsFunction, JsArrow, JsClass, TsInterface, TsType,
};

struct DeclPattern {
  Shape shape;
  const char* pattern;
};

constexpr DeclPattern kRust[] = {
    {Shape::RustFn,
     R"((?m)^\s*(?:pub(?:\([^)]*\))?\s+)?(?:async\s+)?(?:unsafe\s+)?(?:const\s+)?fn\s+([A-Za-z_][\w]*)\s*(?:<[^>]*>)?\s*\(([^)]*)\))"},
    {Shape::RustStruct, R"((?m)^\s*(?:pub(?:\([^)]*\))?\s+)?struct\s+([A-Za-z_][\w]*))"},
    {Shape::RustEnum, R"((?m)^\s*(?:pub(?:\([^)]*\))?\s+)?enum\s+([A-Za-z_][\w]*))"},
    {Shape::RustTrait, R"((?m)^\s*(?:pub(?:\([^)]*\))?\s+)?trait\s+([A-Za-z_][\w]*))"},
};

constexpr DeclPattern kPython[] = {
    {Shape::PyDef, R"((?m)^\s*(?:async\s+)?def\s+([A-Za-z_][\w]*)\s*\(([^)]*)\))"},
    {Shape::PyClass, R"((?m)^\s*class\s+([A-Za-z_][\w]*))"},
};

constexpr DeclPattern kGo[] = {
    {Shape::GoFunc, R"((?m)^func\s+(?:\([^)]*\)\s+)?([A-Za-z_][\w]*)\s*\(([^)]*)\))"},
    {Shape::GoType, R"((?m)^type\s+([A-Za-z_][\w]*)\s+(struct|interface)\b)"},
};

constexpr DeclPattern kScript[] = {
    {Shape::JsFunction,
     R"((?m)^\s*(?:export\s+(?:default\s+)?)?(?:async\s+)?function\s+\*?\s*([A-Za-z_$][\w$]*)\s*(?:<(?:[^<>]|<[^<>]*>)*>)?\s*\(([^)]*)\))"},
    {Shape::JsArrow,
     R"((?m)^\s*(?:export\s+(?:default\s+)?)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*(?::[^=]*)?=\s*(?:async\s+)?(?:<(?:[^<>]|<[^<>]*>)*>\s*)?(?:\(([^)]*)\)|([A-Za-z_$][\w$]*))\s*(?::[^={]*?)?=>)"},
    {Shape::JsClass, R"((?m)^\s*(?:export\s+(?:default\s+)?)?(?:abstract\s+)?class\s+([A-Za-z_$][\w$]*))"},
    {Shape::TsInterface, R"((?m)^\s*(?:export\s+)?interface\s+([A-Za-z_$][\w$]*))"},
    {Shape::TsType, R"((?m)^\s*(?:export\s+)?type\s+([A-Za-z_$][\w$]*)\s*=)"},
};

struct CompiledPattern {
  Shape shape;
  base::Regex regex;
};

template <size_t N>
std::vector<CompiledPattern> compile_all(const DeclPattern (&table)[N]) {
  std::vector<CompiledPattern> compiled;
  for (const auto& entry : table) {
    auto regex = base::Regex::compile(entry.pattern);
    if (!regex) {
      // The patterns ship with the program: a fault here is a build fault.
      spdlog::critical("built-in declaration pattern does not compile: {}", regex.error().one_line());
      std::abort();
    }
    compiled.push_back(CompiledPattern{entry.shape, std::move(*regex)});
  }
  return compiled;
}

enum class LanguageGroup { Rust, Python, Go, Script };

const std::vector<CompiledPattern>& patterns_for(LanguageGroup group) {
  static const std::vector<CompiledPattern> rust = compile_all(kRust);
  static const std::vector<CompiledPattern> python = compile_all(kPython);
  static const std::vector<CompiledPattern> go = compile_all(kGo);
  static const std::vector<CompiledPattern> script = compile_all(kScript);
  switch (group) {
    case LanguageGroup::Rust: return rust;
    case LanguageGroup::Python: return python;
    case LanguageGroup::Go: return go;
    case LanguageGroup::Script: break;
  }
  return script;
}

LanguageGroup group_of(std::string_view path) {
  if (path.size() < 3) return LanguageGroup::Script;
  std::string tail(path.substr(path.size() - 3));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (tail == ".rs") return LanguageGroup::Rust;
  if (tail == ".py") return LanguageGroup::Python;
  if (tail == ".go") return LanguageGroup::Go;
  return LanguageGroup::Script;
}

SymbolDecl decl_of(Shape shape, const base::RegexMatch& match) {
  std::string name(match.group(1));
  auto params = [&] { return collapse_whitespace(match.group(2)); };
  switch (shape) {
    case Shape::RustFn: return {name, "fn " + name + "(" + params() + ")", "fn"};
    case Shape::RustStruct: return {name, "struct " + name, "struct"};
    case Shape::RustEnum: return {name, "enum " + name, "enum"};
    case Shape::RustTrait: return {name, "trait " + name, "trait"};
    case Shape::PyDef: return {name, "def " + name + "(" + params() + ")", "fn"};
    case Shape::PyClass: return {name, "class " + name, "class"};
    case Shape::GoFunc: return {name, "func " + name + "(" + params() + ")", "fn"};
    case Shape::GoType: {
      std::string_view word = match.group(2) == "interface" ? "interface" : "struct";
      return {name, std::string(word) + " " + name, word};
    }
    case Shape::JsFunction: return {name, "function " + name + "(" + params() + ")", "fn"};
    case Shape::JsArrow: {
      // A single bare parameter (`x => ...`) is taken as written.
      std::string list = match.has_group(2) ? params() : std::string(match.group(3));
      return {name, "const " + name + " = (" + list + ") =>", "fn"};
    }
    case Shape::JsClass: return {name, "class " + name, "class"};
    case Shape::TsInterface: return {name, "interface " + name, "interface"};
    case Shape::TsType: break;
  }
  return {name, "type " + name, "type"};
}


}  // namespace

std::vector<SymbolDecl> extract_symbol_decls(std::string_view path, std::string_view text) {
  std::vector<SymbolDecl> decls;
  if (text.empty()) return decls;
  // The patterns need valid UTF-8 to match at all; a stray byte should not
  // hide every declaration of the file.
  const std::string cleaned = strip_block_comments(base::lossy_utf8(text));
  std::set<std::pair<std::string, std::string_view>> seen;
  for (const auto& pattern : patterns_for(group_of(path))) {
    for (const auto& match : pattern.regex.find_all(cleaned)) {
      SymbolDecl decl = decl_of(pattern.shape, match);
      if (seen.emplace(decl.name, decl.kind).second) decls.push_back(std::move(decl));
    }
  }
  return decls;
}

std::string strip_block_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("/*", i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    // The close is searched after the whole opener, so "/*/"
    // does not close itself.
    size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    i = close + 2;
  }
  return out;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_blank = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = base::utf8_sequence_length(text, i);
    if (length == 0) {
      if (pending_blank && !out.empty()) out += ' ';
      pending_blank = false;
      out += text[i++];
      continue;
    }
    if (base::is_white_space(base::decode_utf8(text, i, length))) {
      pending_blank = true;
    } else {
      if (pending_blank && !out.empty()) out += ' ';
      pending_blank = false;
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace mcp

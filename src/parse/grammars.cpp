// Binds each Language to the entry point of its generated grammar.
#include "parse/grammars.h"

extern "C" {
// These need C linkage because the generated parsers are C code; with C++ name mangling the linker
// would not find them. A new language needs its declaration here, its case in grammar_for and its
// parser linked in.
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_php(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_haskell(void);
const TSLanguage* tree_sitter_julia(void);
const TSLanguage* tree_sitter_elixir(void);
const TSLanguage* tree_sitter_swift(void);
const TSLanguage* tree_sitter_lua(void);
const TSLanguage* tree_sitter_dart(void);
const TSLanguage* tree_sitter_scala(void);
const TSLanguage* tree_sitter_zig(void);
// No case of grammar_for returns this one; it is reached through sql_grammar alone.
const TSLanguage* tree_sitter_sql(void);
}

namespace parser {

// The switch has no `default`, so a compiler that warns about unhandled enumerators can point here
// when Language grows.
const TSLanguage* grammar_for(Language language) {
  switch (language) {
    case Language::Python: return tree_sitter_python();
    case Language::JavaScript: return tree_sitter_javascript();
    case Language::TypeScript: return tree_sitter_typescript();
    // Tsx has a grammar of its own because `<T>x` is a type assertion in plain TypeScript but
    // reads as the start of an element in TSX.
    case Language::Tsx: return tree_sitter_tsx();
    case Language::Rust: return tree_sitter_rust();
    case Language::Go: return tree_sitter_go();
    case Language::Php: return tree_sitter_php();
    case Language::CSharp: return tree_sitter_c_sharp();
    case Language::Java: return tree_sitter_java();
    case Language::C: return tree_sitter_c();
    case Language::Cpp: return tree_sitter_cpp();
    case Language::Ruby: return tree_sitter_ruby();
    case Language::Bash: return tree_sitter_bash();
    case Language::Haskell: return tree_sitter_haskell();
    case Language::Julia: return tree_sitter_julia();
    case Language::Elixir: return tree_sitter_elixir();
    case Language::Swift: return tree_sitter_swift();
    case Language::Lua: return tree_sitter_lua();
    case Language::Dart: return tree_sitter_dart();
    case Language::Scala: return tree_sitter_scala();
    case Language::Zig: return tree_sitter_zig();
    case Language::Astro:
    // Callers must be ready for nullptr here, since there is no grammar to parse with.
    case Language::Unknown: return nullptr;
  }
  // Reached only by a value that matches no case above.
  return nullptr;
}

const TSLanguage* sql_grammar() { return tree_sitter_sql(); }

}  // namespace parser

// Which walker table serves which language.
#include "parse/walkers.h"

namespace parser {

const WalkerTable* walker_table(Language language) {
  switch (language) {
    case Language::Python: return &python_walker_table();
    case Language::JavaScript:
    case Language::TypeScript:
    case Language::Tsx: return &javascript_walker_table();
    case Language::Go: return &go_walker_table();
    case Language::Java: return &java_walker_table();
    case Language::CSharp: return &csharp_walker_table();
    case Language::Php: return &php_walker_table();
    case Language::Rust: return &rust_walker_table();
    case Language::C: return &c_walker_table();
    case Language::Cpp: return &cpp_walker_table();
    case Language::Ruby: return &ruby_walker_table();
    case Language::Bash: return &bash_walker_table();
    case Language::Haskell: return &haskell_walker_table();
    case Language::Julia: return &julia_walker_table();
    case Language::Elixir: return &elixir_walker_table();
    case Language::Swift: return &swift_walker_table();
    case Language::Lua: return &lua_walker_table();
    case Language::Dart: return &dart_walker_table();
    case Language::Scala: return &scala_walker_table();
    case Language::Zig: return &zig_walker_table();
    default: return nullptr;
  }
}

}  // namespace parser

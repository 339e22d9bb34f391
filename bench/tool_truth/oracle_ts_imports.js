#!/usr/bin/env node
// The file each import and re-export of a TypeScript tree leads to, by the
// TypeScript compiler's own module resolution.
//
//   node oracle_ts_imports.js ROOT [--typescript PATH]
//
// Every `import ... from`, `import '...'`, `export ... from` and
// `import x = require(...)` of ROOT's .ts files is resolved as the checker
// resolves it; the ones leading to a file of ROOT (no .d.ts) are written as
// one JSON line each: {"f": importer, "t": imported}, both "./relative".
'use strict';
const path = require('path');
const { root, ts, files, checkedTree } = require('../call_truth/ts_tree');

const { program, options, stored } = checkedTree();
const host = ts.createCompilerHost(options);

for (const file of files) {
  const source = program.getSourceFile(file);
  if (!source) continue;
  const seen = new Set();
  const lead = (specifier) => {
    if (!specifier || !ts.isStringLiteral(specifier)) return;
    const resolved = ts.resolveModuleName(specifier.text, file, options, host).resolvedModule;
    if (!resolved) return;
    const at = path.resolve(resolved.resolvedFileName);
    if (!at.startsWith(root + path.sep) || at.endsWith('.d.ts') || seen.has(at)) return;
    seen.add(at);
    console.log(JSON.stringify({ f: stored(file), t: stored(at) }));
  };
  for (const statement of source.statements) {
    if (ts.isImportDeclaration(statement) || ts.isExportDeclaration(statement)) lead(statement.moduleSpecifier);
    else if (ts.isImportEqualsDeclaration(statement) && ts.isExternalModuleReference(statement.moduleReference))
      lead(statement.moduleReference.expression);
  }
}

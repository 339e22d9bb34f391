#!/usr/bin/env node
// The class and interface each heritage clause of a TypeScript tree names,
// by the TypeScript compiler's checker.
//
//   node oracle_ts_bases.js ROOT [--typescript PATH]
//
// Every `extends` and `implements` of a class or interface of ROOT's .ts
// files is asked of the checker (`getSymbolAtLocation` on the named type,
// followed through import aliases). Writes one JSON line per base:
// {"f", "l", "n"} of the heir (file as "./relative", one-based line, name),
// "r" ("EXTENDS" or "IMPLEMENTS"), and "t": [file, line, name] of the class
// or interface meant, file null when it lies outside ROOT (a library's, the
// language's), or "t": null when the checker cannot place it.
'use strict';
const path = require('path');
const { root, ts, files, checkedTree } = require('./ts_tree');

const { program, checker, stored, lineOf } = checkedTree();

for (const file of files) {
  const source = program.getSourceFile(file);
  if (!source) continue;
  const visit = (node) => {
    if ((ts.isClassDeclaration(node) || ts.isInterfaceDeclaration(node)) && node.name && node.heritageClauses) {
      for (const clause of node.heritageClauses) {
        const relation = clause.token === ts.SyntaxKind.ImplementsKeyword ? 'IMPLEMENTS' : 'EXTENDS';
        for (const type of clause.types) {
          let named = type.expression;
          if (ts.isPropertyAccessExpression(named)) named = named.name;
          let symbol = checker.getSymbolAtLocation(named);
          if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
          const declaration = symbol && (symbol.declarations || []).find(
              (d) => ts.isClassDeclaration(d) || ts.isInterfaceDeclaration(d));
          let target = null;
          if (declaration) {
            const where = declaration.getSourceFile().fileName;
            const inside = path.resolve(where).startsWith(root + path.sep);
            target = [inside ? stored(where) : null, lineOf(declaration), symbol.name];
          }
          process.stdout.write(JSON.stringify({ f: stored(file), l: lineOf(node), n: node.name.text, r: relation,
                                                t: target }) + '\n');
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

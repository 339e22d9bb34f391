#!/usr/bin/env node
// Every place a TypeScript tree's code names one of its own classes,
// interfaces, enums or type aliases as a type, by the TypeScript checker.
//
//   node oracle_ts_type_refs.js ROOT [--typescript PATH]
//
// A type reference (`a: Foo`, `Promise<Foo>`, `Foo[]`, `Foo | null`,
// `extends Foo`, `implements Foo`, `as Foo`) is resolved through import
// aliases to its declaration; the ones declared in ROOT's .ts files are
// written as one JSON line each: {"f", "l"} of the use (file as
// "./relative", one-based line) and "t": [file, line, name] of the type's
// first declaration.
'use strict';
const path = require('path');
const { root, ts, files, checkedTree } = require('../call_truth/ts_tree');

const { program, checker, stored, lineOf } = checkedTree();
const kinds = new Set([ts.SyntaxKind.ClassDeclaration, ts.SyntaxKind.InterfaceDeclaration,
  ts.SyntaxKind.EnumDeclaration, ts.SyntaxKind.TypeAliasDeclaration]);

for (const file of files) {
  const source = program.getSourceFile(file);
  if (!source) continue;
  const visit = (node) => {
    let named = null;
    if (ts.isTypeReferenceNode(node)) named = node.typeName;
    else if (ts.isExpressionWithTypeArguments(node)) named = node.expression;
    if (named) {
      const last = ts.isQualifiedName(named) ? named.right : ts.isPropertyAccessExpression(named) ? named.name : named;
      let symbol = checker.getSymbolAtLocation(last);
      if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
      const declaration = symbol && symbol.declarations && symbol.declarations.find((d) => kinds.has(d.kind));
      if (declaration) {
        const at = path.resolve(declaration.getSourceFile().fileName);
        if (at.startsWith(root + path.sep) && !at.endsWith('.d.ts'))
          console.log(JSON.stringify({ f: stored(file), l: lineOf(last),
                                       t: [stored(at), lineOf(declaration.name || declaration), symbol.name] }));
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

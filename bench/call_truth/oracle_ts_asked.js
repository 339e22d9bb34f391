#!/usr/bin/env node
// Answers to a few asked questions about a TypeScript tree, from the
// checker, for the tool benches:
//
//   oracle_ts_asked.js ROOT [--member-calls Owner.member]... [--importers FILE]...
//
// --member-calls: every call in the tree whose callee the checker binds to
// the member `member` declared by the interface (or object type alias,
// or the abstract method of the abstract class) `Owner`, as
// `x.member(...)` of a value typed by it or by an interface extending it; a method of a class implementing it is another
// declaration, not counted. --importers: the files whose imports,
// re-exports or `import()` types the checker resolves to FILE (relative to
// ROOT). One JSON line per question.
'use strict';
const path = require('path');
const { root, ts, files, checkedTree } = require('./ts_tree');

const { options, program, checker, stored, lineOf } = checkedTree();

function asked(flag) {
  const values = [];
  for (let i = 3; i < process.argv.length - 1; ++i) if (process.argv[i] === flag) values.push(process.argv[i + 1]);
  return values;
}

const sources = files.map((f) => program.getSourceFile(f)).filter(Boolean);

// The name of the interface or type alias declaring a member, if any.
function ownerOf(declaration) {
  const holder = declaration.parent;
  if (!holder) return null;
  if (ts.isInterfaceDeclaration(holder)) return holder.name.text;
  // (An abstract class's abstract method, which has no body either.)
  if (ts.isClassDeclaration(holder) && holder.name && ts.isMethodDeclaration(declaration) && !declaration.body &&
      (ts.getCombinedModifierFlags(declaration) & ts.ModifierFlags.Abstract))
    return holder.name.text;
  if (ts.isTypeLiteralNode(holder) && holder.parent && ts.isTypeAliasDeclaration(holder.parent))
    return holder.parent.name.text;
  return null;
}

function memberCalls(question) {
  const dot = question.lastIndexOf('.');
  const owner = question.slice(0, dot);
  const member = question.slice(dot + 1);
  const sites = [];
  for (const source of sources) {
    (function visit(node) {
      if (ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression) &&
          node.expression.name.text === member) {
        const symbol = checker.getSymbolAtLocation(node.expression.name);
        const symbols = symbol ? [symbol, ...checker.getRootSymbols(symbol)] : [];
        const declarations = symbols.flatMap((s) => s.declarations || []);
        if (declarations.some((d) => ownerOf(d) === owner))
          sites.push([stored(source.fileName), lineOf(node.expression.name)]);
      }
      ts.forEachChild(node, visit);
    })(source);
  }
  return { question: `member-calls ${question}`, sites };
}

function importers(question) {
  const wanted = path.resolve(root, question);
  const found = new Set();
  for (const source of sources) {
    const resolves = (specifier) => {
      const resolved = ts.resolveModuleName(specifier, source.fileName, options, ts.sys).resolvedModule;
      return resolved && path.resolve(resolved.resolvedFileName) === wanted;
    };
    (function visit(node) {
      const specifier = (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) ? node.moduleSpecifier
        : ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) ? node.argument.literal : null;
      if (specifier && ts.isStringLiteral(specifier) && resolves(specifier.text)) found.add(stored(source.fileName));
      ts.forEachChild(node, visit);
    })(source);
  }
  return { question: `importers ${question}`, files: [...found].sort() };
}

for (const question of asked('--member-calls')) console.log(JSON.stringify(memberCalls(question)));
for (const question of asked('--importers')) console.log(JSON.stringify(importers(question)));

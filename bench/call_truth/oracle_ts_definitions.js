#!/usr/bin/env node
// The functions, classes, interfaces and methods a TypeScript tree declares,
// as the TypeScript compiler reads them.
//
//   node oracle_ts_definitions.js ROOT [--typescript PATH]
//
// Each .ts file of ROOT (no .d.ts) is read by the compiler's parser; every
// named function declaration with a body, class, interface, and method with
// a body (of a class or an object literal) is written as one JSON line:
// {"f": "./relative", "k": "function" | "class" | "interface" | "method",
//  "n": name, "l": one-based line of its name}.
'use strict';
const fs = require('fs');
const path = require('path');
const { root, ts, files } = require('./ts_tree');

for (const file of files) {
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const stored = './' + path.relative(root, file);
  const write = (kind, name) => process.stdout.write(JSON.stringify({
    f: stored, k: kind, n: name.text, l: source.getLineAndCharacterOfPosition(name.getStart()).line + 1 }) + '\n');
  const named = (node) => node.name && (ts.isIdentifier(node.name) || ts.isPrivateIdentifier(node.name));
  const visit = (node) => {
    if (ts.isFunctionDeclaration(node) && node.body && named(node)) write('function', node.name);
    else if (ts.isClassDeclaration(node) && named(node)) write('class', node.name);
    else if (ts.isInterfaceDeclaration(node)) write('interface', node.name);
    else if (ts.isMethodDeclaration(node) && node.body && named(node)) write('method', node.name);
    ts.forEachChild(node, visit);
  };
  visit(source);
}

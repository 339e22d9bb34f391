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
//
// With --ranges each line also gives "s" and "e", the first line (its
// decorators and modifiers, `export` included; no leading comment) and the
// last, "o", the class, interface or object literal variable that holds a
// method (or null), and two kinds more that take the calls made inside
// them: "arrow", a function or arrow function given to a `const` or `let`,
// and "field", one given to a class's or an object literal's property
// (`onClick = () => {}`, `{ dehydrate: async () => {} }`).
'use strict';
const fs = require('fs');
const path = require('path');
const { root, ts, files } = require('./ts_tree');

const ranges = process.argv.includes('--ranges');
const isFunctionValue = (node) => node && (ts.isArrowFunction(node) || ts.isFunctionExpression(node));

for (const file of files) {
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const stored = './' + path.relative(root, file);
  const line = (position) => source.getLineAndCharacterOfPosition(position).line + 1;
  // The holder of a method: its class or interface, or the variable an
  // object literal is given to.
  const owner = (node) => {
    const up = node.parent;
    if (up && (ts.isClassLike(up) || ts.isInterfaceDeclaration(up))) return up.name ? up.name.text : null;
    if (up && ts.isObjectLiteralExpression(up) && up.parent && ts.isVariableDeclaration(up.parent) &&
        ts.isIdentifier(up.parent.name)) return up.parent.name.text;
    return null;
  };
  const write = (kind, name, node) => {
    const row = { f: stored, k: kind, n: name.text, l: line(name.getStart()) };
    if (ranges) Object.assign(row, { s: line(node.getStart()), e: line(node.getEnd()), o: owner(node) });
    process.stdout.write(JSON.stringify(row) + '\n');
  };
  const named = (node) => node.name && (ts.isIdentifier(node.name) || ts.isPrivateIdentifier(node.name));
  const visit = (node) => {
    if (ts.isFunctionDeclaration(node) && node.body && named(node)) write('function', node.name, node);
    else if (ts.isClassDeclaration(node) && named(node)) write('class', node.name, node);
    else if (ts.isInterfaceDeclaration(node)) write('interface', node.name, node);
    else if (ts.isMethodDeclaration(node) && node.body && named(node)) write('method', node.name, node);
    else if (ranges && ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && isFunctionValue(node.initializer)) {
      // A `const` statement of one declaration starts at `export const`.
      const list = node.parent, statement = list && list.parent;
      const whole = statement && ts.isVariableStatement(statement) && list.declarations.length === 1 ? statement : node;
      write('arrow', node.name, whole);
    } else if (ranges && (ts.isPropertyDeclaration(node) || ts.isPropertyAssignment(node)) && named(node) &&
               isFunctionValue(node.initializer)) {
      write('field', node.name, node);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

// Lists the named functions of CommonJS files as esprima (a JavaScript
// parser of its own, pinned in the npm lock file) sees them, one
// "file<TAB>name<TAB>one-based line" per function, for the walker's
// ground-truth test: declarations, function-valued declarators (the
// declaration's line), assignments named by the left side's identifier or
// last property, object-literal pairs with an identifier or string key,
// class methods, and named function expressions none of those names.
// Files esprima cannot read are reported on stderr as "skip" and left out.
'use strict';
const path = require('path');
const fs = require('fs');
const esprima = require(path.join(process.argv[2], 'node_modules', 'esprima'));
const isFunction = (n) => n && (n.type === 'FunctionExpression' || n.type === 'ArrowFunctionExpression');
for (const file of process.argv.slice(3)) {
  let ast;
  try {
    ast = esprima.parseScript(fs.readFileSync(file, 'utf8'), { loc: true });
  } catch (e) {
    console.error('skip', file, e.message);
    continue;
  }
  const named = new Set();
  const emit = (name, line) => process.stdout.write(`${file}\t${name}\t${line}\n`);
  const visit = (n, parent) => {
    if (!n || typeof n.type !== 'string') return;
    if (n.type === 'FunctionDeclaration' && n.id) emit(n.id.name, n.loc.start.line);
    if (n.type === 'VariableDeclarator' && n.id.type === 'Identifier' && isFunction(n.init)) {
      emit(n.id.name, parent.loc.start.line);
      named.add(n.init);
    }
    if (n.type === 'AssignmentExpression' && n.operator === '=' && isFunction(n.right)) {
      const left = n.left;
      const name = left.type === 'Identifier' ? left.name
                 : left.type === 'MemberExpression' && !left.computed ? left.property.name : null;
      if (name) {
        emit(name, n.loc.start.line);
        named.add(n.right);
      }
    }
    if (n.type === 'Property' && !n.computed && isFunction(n.value)) {
      const name = n.key.type === 'Identifier' ? n.key.name : typeof n.key.value === 'string' ? n.key.value : '';
      if (name) {
        emit(name, n.loc.start.line);
        named.add(n.value);
      }
    }
    if (n.type === 'MethodDefinition' && !n.computed) {
      emit(n.key.name || n.key.value, n.loc.start.line);
      named.add(n.value);
    }
    if (n.type === 'FunctionExpression' && n.id && !named.has(n)) emit(n.id.name, n.loc.start.line);
    for (const key of Object.keys(n)) {
      if (key === 'loc') continue;
      const value = n[key];
      if (Array.isArray(value)) value.forEach((child) => visit(child, n));
      else if (value && typeof value === 'object') visit(value, n);
    }
  };
  visit(ast, null);
}

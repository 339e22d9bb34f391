#!/usr/bin/env node
// Which declarations of a TypeScript tree one version removed or re-signed,
// as the TypeScript compiler's parser reads both versions.
//
//   node oracle_ts_api_diff.js OLD_DIR NEW_DIR OUT.json [--js] [--typescript PATH]
//
// Files: every .ts, .mts, .cts, .tsx and .d.ts (no hidden or node_modules
// folders); with --js every .js, .mjs, .cjs and .jsx instead, read as the
// compiler reads JavaScript (no types: a signature is its parameters'
// shapes and defaults). A declaration is a function, class, interface, type alias or
// enum at a file's top or in a namespace's body, or a method of a class
// (declared or with a body, its constructor as `constructor`; accessors
// left out), a function given to a `const` or `let` there, or a method of
// an object literal given to one (owned by no class: ""), keyed
// by (file, owner, name): the owner is the innermost class or namespace,
// "" at the top. What a caller sees of it is its signature, printed by
// the compiler's printer with comments removed, so spelling (white space,
// comments, a closing comma, quotes' style is kept) is no change:
//   function or method: its modifiers that change how it is called
//     (static, abstract, protected, private), type parameters, each
//     parameter's rest, optional mark, type and default (a parameter's name
//     is not signature: no caller writes it; a constructor's `private x`
//     is, being a property), and the return type;
//   class: type parameters, heritage clauses, abstract;
//   interface: type parameters, heritage clauses;
//   type alias: type parameters and the aliased type;
//   enum: `const` or not (its members are not judged).
//
// Removed: a key of OLD_DIR that NEW_DIR lacks, unless another file of
// NEW_DIR holds the same owner, name, kind and signature and its old copy
// did not (a move; a namesake that was there all along is no move). Changed:
// a key of both whose signatures differ. A key twice in one version (an
// overloaded function, a namespace merged with a function) is "several":
// not judged. Each key also says whether it is exported (`export`, or a
// member of an exported class or namespace, or any declaration of a
// script file with no import or export).
//
//   {"removed": [[file, owner, name, exported], ...], "changed": [...],
//    "several": [[file, owner, name], ...], "declarations": N}
'use strict';
const fs = require('fs');
const path = require('path');

const ts = require(path.join(__dirname, '..', 'call_truth', 'typescript_checker')).loadTypeScript();
const printer = ts.createPrinter({ removeComments: true });
const [oldRoot, newRoot, outPath] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const javascript = process.argv.includes('--js');
const wanted = javascript ? /\.(m|c)?jsx?$/ : /\.(m|c)?tsx?$/;
const scriptKind = (file) => (file.endsWith('x') ? (javascript ? ts.ScriptKind.JSX : ts.ScriptKind.TSX)
  : (javascript ? ts.ScriptKind.JS : ts.ScriptKind.TS));

function treeFiles(root) {
  const out = [];
  (function walk(dir) {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (wanted.test(entry.name)) out.push(full);
    }
  })(root);
  return out.sort();
}

const has = (node, kind) => (ts.getModifiers && ts.canHaveModifiers(node) ? ts.getModifiers(node) || [] : [])
  .some((m) => m.kind === kind);

function declarations(file) {
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true,
                                     scriptKind(file));
  const print = (node) => (node ? printer.printNode(ts.EmitHint.Unspecified, node, source) : '');
  const list = (nodes) => (nodes ? nodes.map(print).join(', ') : '');
  const isModule = source.statements.some((s) => ts.isImportDeclaration(s) || ts.isExportDeclaration(s) ||
    ts.isExportAssignment(s) || has(s, ts.SyntaxKind.ExportKeyword));
  const found = new Map();  // "owner\0name" -> [{kind, signature, exported}]
  const add = (owner, name, kind, signature, exported) => {
    const key = `${owner}\0${name}`;
    if (!found.has(key)) found.set(key, []);
    found.get(key).push({ kind, signature, exported });
  };
  const modifiersOf = (node) => (ts.canHaveModifiers(node) ? ts.getModifiers(node) || [] : [])
    .map((m) => m.getText(source)).join(' ');
  const callable = (node) => {
    const flags = [ts.SyntaxKind.StaticKeyword, ts.SyntaxKind.AbstractKeyword, ts.SyntaxKind.ProtectedKeyword,
                   ts.SyntaxKind.PrivateKeyword].filter((k) => has(node, k)).map((k) => ts.tokenToString(k));
    // A constructor's `private x` makes a property: its name is seen.
    const parameters = node.parameters.map((p) =>
      `${ts.isParameterPropertyDeclaration(p, p.parent) ? `${modifiersOf(p)} ${print(p.name)}` : ''}${
        p.dotDotDotToken ? '...' : ''}${p.questionToken ? '?' : ''}:${print(p.type)}${
        p.initializer ? `=${print(p.initializer)}` : ''}`);
    return `${flags.join(' ')}<${list(node.typeParameters)}>(${parameters.join(', ')}):${print(node.type)}`;
  };
  const visit = (statements, owner, exportedScope) => {
    for (const node of statements) {
      const exported = exportedScope && (!isModule || owner !== '' || has(node, ts.SyntaxKind.ExportKeyword));
      if (ts.isFunctionDeclaration(node) && node.name) {
        add(owner, node.name.text, 'function', callable(node), exported);
      } else if (ts.isClassDeclaration(node) && node.name) {
        const name = node.name.text;
        add(owner, name, 'class', `${has(node, ts.SyntaxKind.AbstractKeyword) ? 'abstract ' : ''}<${
          list(node.typeParameters)}> ${list(node.heritageClauses)}`, exported);
        for (const member of node.members)
          if (ts.isMethodDeclaration(member) && member.name && (ts.isIdentifier(member.name) ||
              ts.isPrivateIdentifier(member.name) || ts.isStringLiteral(member.name)))
            add(name, member.name.text, 'method', callable(member), exported);
          else if (ts.isConstructorDeclaration(member))
            add(name, 'constructor', 'method', callable(member), exported);
      } else if (ts.isVariableStatement(node)) {
        // `const f = (a) => ..` is a function; `const api = { m() {..} }`
        // holds methods a caller reaches through it (no class owns them).
        for (const variable of node.declarationList.declarations) {
          const value = variable.initializer;
          if (!value || !ts.isIdentifier(variable.name)) continue;
          if (ts.isArrowFunction(value) || ts.isFunctionExpression(value)) {
            add(owner, variable.name.text, 'function', callable(value), exported);
          } else if (ts.isObjectLiteralExpression(value)) {
            for (const property of value.properties)
              if (ts.isMethodDeclaration(property) && ts.isIdentifier(property.name))
                add(owner, property.name.text, 'method', callable(property), exported);
          }
        }
      } else if (ts.isInterfaceDeclaration(node)) {
        add(owner, node.name.text, 'interface', `<${list(node.typeParameters)}> ${list(node.heritageClauses)}`,
            exported);
      } else if (ts.isTypeAliasDeclaration(node)) {
        add(owner, node.name.text, 'type', `<${list(node.typeParameters)}> = ${print(node.type)}`, exported);
      } else if (ts.isEnumDeclaration(node)) {
        add(owner, node.name.text, 'enum', has(node, ts.SyntaxKind.ConstKeyword) ? 'const' : '', exported);
      } else if (ts.isModuleDeclaration(node) && ts.isIdentifier(node.name)) {
        let body = node.body;
        let name = node.name.text;
        while (body && ts.isModuleDeclaration(body)) {  // namespace a.b.c
          name = body.name.text;
          body = body.body;
        }
        if (body && ts.isModuleBlock(body)) visit(body.statements, name, exported);
      }
    }
  };
  visit(source.statements, '', true);
  return found;
}

function tree(root) {
  const out = new Map();
  for (const file of treeFiles(root)) out.set('./' + path.relative(root, file), declarations(file));
  return out;
}

const before = tree(oldRoot);
const after = tree(newRoot);
// Where each declaration turns up new: a file of NEW_DIR that holds it
// where OLD_DIR's copy of that file did not.
const anywhere = new Map();  // "owner\0name\0kind\0signature" -> Set of files
for (const [file, found] of after)
  for (const [key, entries] of found)
    for (const entry of entries) {
      if ((before.get(file) || new Map()).has(key)) continue;
      const where = `${key}\0${entry.kind}\0${entry.signature}`;
      if (!anywhere.has(where)) anywhere.set(where, new Set());
      anywhere.get(where).add(file);
    }
const removed = [];
const changed = [];
const several = [];
let count = 0;
for (const [file, found] of before) {
  const now = after.get(file) || new Map();
  for (const [key, entries] of found) {
    count += 1;
    const [owner, name] = key.split('\0');
    const later = now.get(key) || [];
    if (entries.length > 1 || later.length > 1) {
      several.push([file, owner, name]);
    } else if (later.length === 0) {
      const moved = [...(anywhere.get(`${key}\0${entries[0].kind}\0${entries[0].signature}`) || [])]
        .some((f) => f !== file);
      if (!moved) removed.push([file, owner, name, entries[0].exported]);
    } else if (later[0].kind !== entries[0].kind || later[0].signature !== entries[0].signature) {
      changed.push([file, owner, name, entries[0].exported]);
    }
  }
}
fs.writeFileSync(outPath, JSON.stringify({ removed, changed, several, declarations: count }));

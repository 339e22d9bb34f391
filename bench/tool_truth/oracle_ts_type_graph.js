#!/usr/bin/env node
// What a TypeScript tree's declarations write of its own types, by the
// TypeScript checker: for each class, interface, enum and type alias the
// tree declares, its methods and the declarations whose written types
// refer to it.
//
//   node oracle_ts_type_graph.js ROOT [--typescript PATH]
//
// A written type is a parameter's or a result's of a function, method or
// constructor, or a property's of a class, an interface or an object
// type an alias names (a constructor's parameter property too); a reference in
// it (`Foo`, `Promise<Foo>`, `Foo[]`, `Foo | null`, `ns.Foo`) is followed
// through import aliases to its declaration. Bases, bodies and casts are
// no written type of the declaration. One JSON line per type declared in
// ROOT: {"t": [file, line, name], "methods": [...], "types": [...],
// "functions": [...], "uses": [...]}: the class or interface users, the
// functions outside any class, and the types T's own properties write.
'use strict';
const path = require('path');
const { root, ts, files, checkedTree } = require('../call_truth/ts_tree');

const { program, checker, stored, lineOf } = checkedTree();
const kinds = new Set([ts.SyntaxKind.ClassDeclaration, ts.SyntaxKind.InterfaceDeclaration,
  ts.SyntaxKind.EnumDeclaration, ts.SyntaxKind.TypeAliasDeclaration]);
const graph = new Map();  // key -> entry

function keyOf(declaration) {
  const at = path.resolve(declaration.getSourceFile().fileName);
  if (!at.startsWith(root + path.sep) || at.endsWith('.d.ts')) return null;
  return JSON.stringify([stored(at), lineOf(declaration.name || declaration), declaration.name.text]);
}

function entry(key) {
  if (!graph.has(key)) graph.set(key, { methods: new Set(), types: new Set(), functions: new Set(), uses: new Set() });
  return graph.get(key);
}

// The tree's types a written type refers to.
function referred(typeNode) {
  const out = new Set();
  if (!typeNode) return out;
  const visit = (node) => {
    if (ts.isTypeReferenceNode(node)) {
      const named = node.typeName;
      const last = ts.isQualifiedName(named) ? named.right : named;
      let symbol = checker.getSymbolAtLocation(last);
      if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
      const declaration = symbol && symbol.declarations && symbol.declarations.find((d) => kinds.has(d.kind));
      const key = declaration && declaration.name && keyOf(declaration);
      if (key) out.add(key);
    }
    ts.forEachChild(node, visit);
  };
  visit(typeNode);
  return out;
}

function signatureTypes(node) {
  const out = new Set();
  for (const parameter of node.parameters || []) for (const k of referred(parameter.type)) out.add(k);
  for (const k of referred(node.type)) out.add(k);
  return out;
}

for (const file of files) {
  const source = program.getSourceFile(file);
  if (!source) continue;
  const visit = (node, owner) => {
    if ((ts.isClassDeclaration(node) || ts.isInterfaceDeclaration(node)) && node.name) {
      const key = keyOf(node);
      const own = key ? entry(key) : null;
      for (const member of node.members) {
        let used = new Set();
        if (ts.isMethodDeclaration(member) || ts.isMethodSignature(member) || ts.isConstructorDeclaration(member) ||
            ts.isGetAccessorDeclaration(member) || ts.isSetAccessorDeclaration(member)) {
          if (own && member.name && ts.isIdentifier(member.name)) own.methods.add(member.name.text);
          if (own && ts.isConstructorDeclaration(member)) own.methods.add('constructor');
          used = signatureTypes(member);
          // (`constructor(private lexer: Lexer)` declares a property too.)
          if (own && ts.isConstructorDeclaration(member))
            for (const parameter of member.parameters)
              if (ts.getModifiers(parameter) && ts.getModifiers(parameter).length)
                for (const k of referred(parameter.type)) if (k !== key) own.uses.add(JSON.parse(k)[2]);
        } else if (ts.isPropertyDeclaration(member) || ts.isPropertySignature(member)) {
          used = referred(member.type);
          if (own) for (const k of used) if (k !== key) own.uses.add(JSON.parse(k)[2]);
        }
        for (const k of used) if (k !== key) entry(k).types.add(node.name.text);
      }
      ts.forEachChild(node, (child) => visit(child, node));
      return;
    }
    if (ts.isEnumDeclaration(node) || ts.isTypeAliasDeclaration(node)) {
      const key = keyOf(node);
      if (key) entry(key);
      // `type Opts = { rules: Rule[] }`: an object type's properties are
      // the alias's fields.
      if (key && ts.isTypeAliasDeclaration(node) && ts.isTypeLiteralNode(node.type))
        for (const member of node.type.members)
          if (ts.isPropertySignature(member))
            for (const k of referred(member.type))
              if (k !== key) {
                entry(key).uses.add(JSON.parse(k)[2]);
                entry(k).types.add(node.name.text);
              }
    }
    if (ts.isFunctionDeclaration(node) && node.name)
      for (const k of signatureTypes(node)) entry(k).functions.add(node.name.text);
    ts.forEachChild(node, (child) => visit(child, owner));
  };
  visit(source, null);
}

for (const [key, e] of graph)
  console.log(JSON.stringify({ t: JSON.parse(key), methods: [...e.methods].sort(), types: [...e.types].sort(),
                               functions: [...e.functions].sort(), uses: [...e.uses].sort() }));

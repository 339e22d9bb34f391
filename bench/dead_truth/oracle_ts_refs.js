#!/usr/bin/env node
// Whether anything uses each listed TypeScript definition, by the
// TypeScript language service's find-all-references.
//
//   node oracle_ts_refs.js ROOT ENTRIES.json OUT.json --tsx [--entry FILE] [--bundler] [--typescript PATH]
//
// ROOT is the package's source folder (its dependencies installed in a
// node_modules folder above it); every .ts and .tsx file under it (no
// .d.ts) is one program. ENTRIES.json is a list of [file, line, name], the
// file as cvn stores it ("./relative"), the line one-based. For each the
// definition of that name whose lines hold the line (a function, method,
// class, accessor, a variable or field holding a function) is asked for
// its references; find-all-references follows a member to the interface
// or base members it implements, so a call through the interface counts.
// OUT.json holds one record per entry: `definition` ([file, line] or
// null), `use` ([file, line, text, cause] or null). The causes: "exported
// from the package entry" (the entry file's exports reach it: the
// package's users call it), "member of a class the entry exports",
// "JSX element", "decorator", "handed to a decorator call" (a method a
// decorator call stands over, which registers it), "call", "called through an interface or
// base", "value" (passed, assigned or stored), "import or export only".
'use strict';
const fs = require('fs');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const [entriesFile, out] = process.argv.slice(3, 5).map((p) => path.resolve(p));
// (The tree's root and its .ts and .tsx files, as the call oracles read them.)
const { root, ts, files } = require('../call_truth/ts_tree');
const bundler = process.argv.includes('--bundler');

const options = {
  noEmit: true, skipLibCheck: true, types: [], target: ts.ScriptTarget.ES2022, jsx: ts.JsxEmit.ReactJSX,
  experimentalDecorators: true, module: bundler ? ts.ModuleKind.ESNext : ts.ModuleKind.CommonJS,
  moduleResolution: bundler ? ts.ModuleResolutionKind.Bundler : ts.ModuleResolutionKind.Node10,
};
const host = {
  getScriptFileNames: () => files,
  getScriptVersion: () => '1',
  getScriptSnapshot: (f) => (fs.existsSync(f) ? ts.ScriptSnapshot.fromString(fs.readFileSync(f, 'utf8')) : undefined),
  getCurrentDirectory: () => root,
  getCompilationSettings: () => options,
  getDefaultLibFileName: (o) => ts.getDefaultLibFilePath(o),
  fileExists: ts.sys.fileExists, readFile: ts.sys.readFile, readDirectory: ts.sys.readDirectory,
  directoryExists: ts.sys.directoryExists, getDirectories: ts.sys.getDirectories,
};
const service = ts.createLanguageService(host, ts.createDocumentRegistry());
const program = service.getProgram();
const checker = program.getTypeChecker();
const stored = (fileName) => './' + path.relative(root, fileName);
const lineOf = (sourceFile, position) => sourceFile.getLineAndCharacterOfPosition(position).line + 1;

// The definitions a listed entry may be: declarations with a name that
// run or make something.
function isDefinition(node) {
  if (ts.isFunctionDeclaration(node) || ts.isMethodDeclaration(node) || ts.isClassDeclaration(node)
      || ts.isGetAccessorDeclaration(node) || ts.isSetAccessorDeclaration(node) || ts.isMethodSignature(node)
      || ts.isInterfaceDeclaration(node) || ts.isTypeAliasDeclaration(node) || ts.isEnumDeclaration(node)
      || ts.isModuleDeclaration(node)) return true;
  if (ts.isVariableDeclaration(node) || ts.isPropertyDeclaration(node) || ts.isPropertyAssignment(node))
    return true;
  return false;
}

function definitionAt(sourceFile, line, name) {
  let best = null;
  (function visit(node) {
    // A constructor is asked of through its class: `new C()` and a
    // class below calling `super()` run it.
    if (name === 'constructor' && ts.isConstructorDeclaration(node) && node.parent.name) {
      const first = lineOf(sourceFile, node.getStart(sourceFile));
      if (first <= line && line <= lineOf(sourceFile, node.getEnd())) best = node;
    }
    if (isDefinition(node) && node.name && ts.isIdentifier(node.name) && node.name.text === name) {
      const first = lineOf(sourceFile, node.getStart(sourceFile));
      const last = lineOf(sourceFile, node.getEnd());
      const nameLine = lineOf(sourceFile, node.name.getStart(sourceFile));
      // The listed line is the definition's first line or its name's
      // (decorators come first); the innermost such definition wins.
      if (first <= line && line <= last && (line === first || line === nameLine || line <= nameLine)) best = node;
    }
    ts.forEachChild(node, visit);
  })(sourceFile);
  return best;
}

// The symbols the package's users reach: what the entry file exports,
// through every re-export, and the members of the exported classes.
const exported = new Set();
const exportedMembers = new Set();
const entryFile = option('--entry') && program.getSourceFile(path.resolve(root, option('--entry')));
if (entryFile) {
  const moduleSymbol = checker.getSymbolAtLocation(entryFile);
  for (let symbol of moduleSymbol ? checker.getExportsOfModule(moduleSymbol) : []) {
    if (symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    exported.add(symbol);
    for (const member of symbol.members ? symbol.members.values() : []) exportedMembers.add(member);
    for (const member of symbol.exports ? symbol.exports.values() : []) exportedMembers.add(member);
  }
}

function causeOf(node, sameSymbol) {
  let at = node;
  while (ts.isPropertyAccessExpression(at.parent) && at.parent.name === at) at = at.parent;
  const parent = at.parent;
  if (ts.isImportSpecifier(parent) || ts.isExportSpecifier(parent) || ts.isImportClause(parent)
      || ts.isExportAssignment(parent)) return 'import or export only';
  for (let up = node; up; up = up.parent) {
    if (ts.isDecorator(up)) return 'decorator';
    if (ts.isStatement(up) || ts.isClassElement(up)) break;
  }
  if ((ts.isJsxOpeningElement(parent) || ts.isJsxSelfClosingElement(parent) || ts.isJsxClosingElement(parent))
      && parent.tagName === at) return 'JSX element';
  if ((ts.isCallExpression(parent) || ts.isNewExpression(parent) || ts.isTaggedTemplateExpression(parent))
      && (parent.expression === at || parent.tag === at))
    return sameSymbol ? 'call' : 'called through an interface or base';
  if (ts.isTypeReferenceNode(parent) || ts.isExpressionWithTypeArguments(parent) || ts.isTypeQueryNode(parent)
      || ts.isQualifiedName(parent)) return 'type named';
  return sameSymbol ? 'value' : 'value through an interface or base';
}

const ORDER = ['call', 'JSX element', 'decorator', 'called through an interface or base', 'value',
               'value through an interface or base', 'type named', 'import or export only'];

function judge([file, line, name]) {
  const sourceFile = program.getSourceFile(path.join(root, file));
  const definition = sourceFile && definitionAt(sourceFile, line, name);
  if (!definition) return { entry: [file, line, name], definition: null, use: null };
  const place = [file, lineOf(sourceFile, definition.getStart(sourceFile))];
  if (ts.isConstructorDeclaration(definition)) return judgeConstructor([file, line, name], definition, place);
  const own = checker.getSymbolAtLocation(definition.name);
  if (own && exported.has(own)) return { entry: [file, line, name], definition: place,
    use: [file, place[1], name, 'exported from the package entry'] };
  const uses = [];
  for (const group of service.findReferences(sourceFile.fileName, definition.name.getStart(sourceFile)) || []) {
    for (const reference of group.references) {
      if (reference.isDefinition) continue;
      const target = program.getSourceFile(reference.fileName);
      if (!target) continue;
      const node = ts.getTokenAtPosition(target, reference.textSpan.start);
      // The name of another declaration (an override's own name, an
      // interface member's) is no use.
      if (node.parent && node.parent.name === node && isDefinition(node.parent)) continue;
      const symbol = checker.getSymbolAtLocation(node);
      const resolved = symbol && symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol;
      const cause = causeOf(node, !own || resolved === own);
      const text = target.text.split('\n')[lineOf(target, reference.textSpan.start) - 1].trim().slice(0, 120);
      uses.push([stored(reference.fileName), lineOf(target, reference.textSpan.start), text, cause]);
    }
  }
  uses.sort((a, b) => ORDER.indexOf(a[3]) - ORDER.indexOf(b[3]));
  // A method a decorator call stands over (`@eventDispatcher.listen(
  // onResponse)`, `@get('/users')`) is handed to that decorator, which
  // registers it with the framework that runs it.
  const decorators = ts.canHaveDecorators && ts.canHaveDecorators(definition) ? ts.getDecorators(definition) || [] : [];
  const calling = decorators.find((d) => ts.isCallExpression(d.expression));
  if ((!uses.length || uses[0][3] === 'import or export only') && calling)
    return { entry: [file, line, name], definition: place,
             use: [file, lineOf(sourceFile, calling.getStart(sourceFile)), calling.getText(sourceFile).slice(0, 120),
                   'handed to a decorator call'] };
  // A public member of a class the package exports is its users' to
  // call; a use inside the package is still the first cause told.
  if ((!uses.length || uses[0][3] === 'import or export only') && own && exportedMembers.has(own)
      && !(ts.getCombinedModifierFlags(definition) & (ts.ModifierFlags.Private | ts.ModifierFlags.Protected))
      && !ts.isPrivateIdentifier(definition.name))
    return { entry: [file, line, name], definition: place, use: [file, place[1], name, 'member of a class the entry exports'] };
  return { entry: [file, line, name], definition: place, use: uses[0] || null };
}

// A constructor runs where its class is made (`new C(..)`) or a class
// below it is (its constructor's `super(..)`, or none written); a class
// the entry exports is its users' to make.
function judgeConstructor(entry, definition, place) {
  const klass = definition.parent;
  const sourceFile = klass.getSourceFile();
  const symbol = checker.getSymbolAtLocation(klass.name);
  if (symbol && exported.has(symbol)) return { entry, definition: place, use: [...place, entry[2], 'exported from the package entry'] };
  for (const group of service.findReferences(sourceFile.fileName, klass.name.getStart(sourceFile)) || []) {
    for (const reference of group.references) {
      if (reference.isDefinition) continue;
      const target = program.getSourceFile(reference.fileName);
      if (!target) continue;
      const node = ts.getTokenAtPosition(target, reference.textSpan.start);
      let at = node;
      while (ts.isPropertyAccessExpression(at.parent) && at.parent.name === at) at = at.parent;
      const made = ts.isNewExpression(at.parent) && at.parent.expression === at;
      const extended = ts.isExpressionWithTypeArguments(at.parent) && ts.isHeritageClause(at.parent.parent)
        && at.parent.parent.token === ts.SyntaxKind.ExtendsKeyword;
      if (made || extended) {
        const text = target.text.split('\n')[lineOf(target, reference.textSpan.start) - 1].trim().slice(0, 120);
        return { entry, definition: place, use: [stored(reference.fileName), lineOf(target, reference.textSpan.start), text,
                                                 made ? 'class made with new' : 'class extended'] };
      }
    }
  }
  return { entry, definition: place, use: null };
}

const entries = JSON.parse(fs.readFileSync(entriesFile, 'utf8'));
fs.writeFileSync(out + '.tmp', JSON.stringify(entries.map(judge)));
fs.renameSync(out + '.tmp', out);

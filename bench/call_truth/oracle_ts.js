#!/usr/bin/env node
// Where each call of a JavaScript or TypeScript tree really goes, by the
// TypeScript compiler's checker.
//
//   node oracle_ts.js ROOT OUT.jsonl --files-from LIST [--all-from LIST] (--js | --ts)
//       [--typescript PATH] [--bundler]
//
// One program holds every file of --all-from (the callers of --files-from
// when absent; paths relative to ROOT), so that imports between packages of
// a node_modules tree resolve to the files themselves. For --ts, the
// compiler options come from ROOT/tsconfig.base.json when there is one.
// With --bundler, modules are resolved as a bundler does, through each
// package's `exports` map: a package installed beside the tree whose plain
// `types` field names a stub for old compilers (lexical's
// `typescript-too-old.d.ts`) is read through its real declarations.
// Every call and `new` of the listed files whose callee is a name
// (`f()`, `a.b.f()`, `new F()`) is asked of the checker: the symbol at the
// called name (`getSymbolAtLocation`), followed through import aliases
// (`getAliasedSymbol`); a parameter or variable is followed to the
// declaration of the call's resolved signature. A JSX element of a
// component (`<Item />`, `<Menu.Item>`) is asked the same way, as a call. Writes one JSON line per
// caller file, in the form oracle_jedi.py writes (see there): sites with
// `l`, `c` (the called name's one-based line and column), `s` (the call's
// first line), `n`, `k` ("in", "out" or "none"), `t` ([file, first line,
// last line, name]: the lines a definition's record may start on), `f`
// ("bare", "self" for this/super, "qualified", "member", "new"), `r`, `w`
// and `v`.
'use strict';
const fs = require('fs');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const [root, out] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const ts = require('./typescript_checker').loadTypeScript();
const isJs = process.argv.includes('--js');
const bundler = process.argv.includes('--bundler');
const listed = (file) => fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
const callers = listed(option('--files-from'));
const programFiles = option('--all-from') ? listed(option('--all-from')) : callers;

function compilerOptions() {
  const base = {
    noEmit: true,
    skipLibCheck: true,
    types: [],
    target: ts.ScriptTarget.ES2020,
    module: bundler ? ts.ModuleKind.ESNext : ts.ModuleKind.CommonJS,
    moduleResolution: bundler ? ts.ModuleResolutionKind.Bundler : ts.ModuleResolutionKind.Node10,
  };
  if (isJs) return { ...base, allowJs: true, checkJs: false, maxNodeModuleJsDepth: 0 };
  const config = path.join(root, 'tsconfig.base.json');
  if (!fs.existsSync(config)) return base;
  const read = ts.readConfigFile(config, ts.sys.readFile);
  const parsed = ts.parseJsonConfigFileContent(read.config, ts.sys, root);
  return { ...parsed.options, ...base, target: parsed.options.target || base.target };
}

// For JavaScript, a package's hand-written typing (`index.d.ts` beside
// `index.js`) is hidden, so that the checker answers the function that runs
// rather than its declaration.
const host = ts.createCompilerHost(compilerOptions());
if (isJs) {
  const exists = host.fileExists;
  host.fileExists = (f) => {
    const inside = path.resolve(f).startsWith(root + path.sep);
    if (inside && f.endsWith('.d.ts') && exists.call(host, f.slice(0, -5) + '.js')) return false;
    return exists.call(host, f);
  };
}
const program = ts.createProgram(programFiles.map((f) => path.join(root, f)), compilerOptions(), host);
const checker = program.getTypeChecker();

function stored(fileName) {
  return './' + path.relative(root, fileName);
}

function inTree(fileName) {
  return !fileName.endsWith('.d.ts') && path.resolve(fileName).startsWith(root + path.sep);
}

function lineOf(node) {
  const file = node.getSourceFile();
  return file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1;
}

function isFunctionNode(node) {
  return node && (ts.isFunctionExpression(node) || ts.isArrowFunction(node) || ts.isClassExpression(node));
}

// The function or class a declaration gives, with the node whose line a
// graph would record it at; none for anything else.
function callable(decl) {
  if (ts.isFunctionDeclaration(decl) || ts.isMethodDeclaration(decl) || ts.isConstructorDeclaration(decl)) {
    return decl.body ? decl : null;  // overload signatures are never what runs
  }
  if (ts.isClassDeclaration(decl) || isFunctionNode(decl)) return decl;
  // (`export default (x) => ..`: the module's default export is that
  // function; the checker's declaration is the export itself.)
  if (ts.isExportAssignment(decl) && isFunctionNode(decl.expression)) return decl.expression;
  if ((ts.isVariableDeclaration(decl) || ts.isPropertyAssignment(decl) || ts.isPropertyDeclaration(decl)) &&
      isFunctionNode(decl.initializer)) {
    return decl.initializer;
  }
  // (`exports = module.exports = internals.Ext = class {..}`: what the
  // chain of assignments gives is its last value.)
  const assigned = (right) => {
    while (right && ts.isBinaryExpression(right) && right.operatorToken.kind === ts.SyntaxKind.EqualsToken) {
      right = right.right;
    }
    return right;
  };
  if (ts.isBinaryExpression(decl) && isFunctionNode(assigned(decl.right))) return assigned(decl.right);
  if ((ts.isPropertyAccessExpression(decl) || ts.isElementAccessExpression(decl)) && decl.parent &&
      ts.isBinaryExpression(decl.parent) && isFunctionNode(assigned(decl.parent.right))) {
    return assigned(decl.parent.right);
  }
  return null;
}

function targetOf(decl) {
  const body = callable(decl);
  if (!body) return null;
  const file = decl.getSourceFile();
  if (!inTree(file.fileName)) return null;
  const name = decl.name && ts.isIdentifier(decl.name) ? decl.name.text
             : ts.isBinaryExpression(decl) && ts.isPropertyAccessExpression(decl.left) ? decl.left.name.text
             : ts.isPropertyAccessExpression(decl) ? decl.name.text : '';
  const lines = [lineOf(decl), lineOf(body)];
  if (decl.name) lines.push(lineOf(decl.name));
  // A declaration list (`var f = function`) or statement starts the record.
  let statement = decl;
  while (statement.parent && !ts.isSourceFile(statement.parent) && !ts.isBlock(statement.parent) &&
         !ts.isClassLike(statement.parent) && !ts.isObjectLiteralExpression(statement.parent)) {
    statement = statement.parent;
  }
  lines.push(lineOf(statement));
  return [stored(file.fileName), Math.min(...lines), Math.max(...lines), name];
}

function isLocal(symbol) {
  return (symbol.declarations || []).some((d) => ts.isParameter(d) ||
    (ts.isVariableDeclaration(d) && !isFunctionNode(d.initializer)) || ts.isBindingElement(d));
}

function resolve(nameNode, call) {
  let symbol = checker.getSymbolAtLocation(nameNode);
  if (symbol && symbol.flags & ts.SymbolFlags.Alias) {
    try { symbol = checker.getAliasedSymbol(symbol); } catch (e) { /* an alias the checker cannot follow */ }
  }
  if (!symbol || !symbol.declarations || symbol.declarations.length === 0) {
    // Node's module loader: no declaration without @types/node.
    if (nameNode.text === 'require' && call.expression && ts.isIdentifier(call.expression)) return { k: 'out', t: [], w: 'outside' };
    return { k: 'none', t: [], w: '' };
  }
  const decls = symbol.declarations;
  const targets = [];
  const add = (t) => { if (t && !targets.some((u) => u[0] === t[0] && u[1] === t[1])) targets.push(t); };
  decls.forEach((d) => add(targetOf(d)));
  // A module's object of exports (`module.exports = { combine: combine }`,
  // `{ combine }`): the property holds the function its value names.
  if (!targets.length) {
    for (const d of decls) {
      let held = null;
      if (ts.isPropertyAssignment(d) && ts.isIdentifier(d.initializer)) held = checker.getSymbolAtLocation(d.initializer);
      else if (ts.isShorthandPropertyAssignment(d)) held = checker.getShorthandAssignmentValueSymbol(d);
      if (held && held.flags & ts.SymbolFlags.Alias) {
        try { held = checker.getAliasedSymbol(held); } catch (e) { held = null; }
      }
      if (held) (held.declarations || []).forEach((h) => add(targetOf(h)));
    }
  }
  if (targets.length) return { k: 'in', t: targets, w: '' };
  const local = isLocal(symbol);
  if (local) {
    let signature = null;
    try { signature = checker.getResolvedSignature(call); } catch (e) { /* no signature */ }
    const held = signature && signature.declaration ? targetOf(signature.declaration) : null;
    if (held) return { k: 'in', t: [held], w: '', v: 'infer' };
    return { k: 'out', t: [], w: 'local' };
  }
  // An interface member or abstract method: what runs is not known here.
  if (decls.every((d) => ts.isMethodSignature(d) || ts.isPropertySignature(d) ||
      (ts.isMethodDeclaration(d) && !d.body)) && decls.some((d) => inTree(d.getSourceFile().fileName))) {
    return { k: 'none', t: [], w: 'abstract' };
  }
  return { k: 'out', t: [], w: 'outside' };
}

function isDotted(node) {
  while (ts.isPropertyAccessExpression(node)) node = node.expression;
  return ts.isIdentifier(node);
}

function siteOf(call, file) {
  // A tagged template (`dedent\`...\``) calls its tag with the template's
  // parts: a call like any other, written with no parentheses.
  const callee = ts.isTaggedTemplateExpression(call) ? call.tag : call.expression;
  let nameNode, form, receiver = '';
  if (ts.isIdentifier(callee)) {
    nameNode = callee;
    form = ts.isNewExpression(call) ? 'new' : 'bare';
  } else if (ts.isPropertyAccessExpression(callee) &&
             (ts.isIdentifier(callee.name) || ts.isPrivateIdentifier(callee.name))) {
    nameNode = callee.name;
    const on = callee.expression;
    receiver = on.getText(file).slice(0, 40);
    form = on.kind === ts.SyntaxKind.ThisKeyword || on.kind === ts.SyntaxKind.SuperKeyword ? 'self'
         : ts.isNewExpression(call) ? 'new' : isDotted(on) ? 'qualified' : 'member';
  } else {
    return null;
  }
  return answered(nameNode, call, file, form, receiver);
}

// A JSX element of a component (`<ItemIcon icon={i} />`, `<Menu.Item>`)
// renders it: the graph records that as a call of the component, so it is
// asked of the checker as one. An element of a lower-case tag is the
// DOM's own, never a call.
function jsxSiteOf(element, file) {
  const tag = element.tagName;
  let nameNode, form, receiver = '';
  if (ts.isIdentifier(tag)) {
    nameNode = tag;
    form = 'bare';
  } else if (ts.isPropertyAccessExpression(tag) && ts.isIdentifier(tag.name)) {
    nameNode = tag.name;
    receiver = tag.expression.getText(file).slice(0, 40);
    form = isDotted(tag.expression) ? 'qualified' : 'member';
  } else {
    return null;
  }
  const first = (ts.isIdentifier(tag) ? tag : tag.expression).getText(file);
  if (!/^[A-Z]/.test(first)) return null;
  return answered(nameNode, element, file, form, receiver);
}

function answered(nameNode, call, file, form, receiver) {
  const at = file.getLineAndCharacterOfPosition(nameNode.getStart(file));
  // A private member (`this.#dispatch()`) is matched by its name without
  // the `#`, as the graph's names are read.
  const name = nameNode.text.replace(/^#/, '');
  const site = { l: at.line + 1, c: at.character, s: lineOf(call), n: name, f: form, r: receiver };
  let answer;
  try { answer = resolve(nameNode, call); } catch (e) { answer = { k: 'none', t: [], w: '' }; }
  return Object.assign(site, answer);
}

const lines = [];
for (const caller of callers) {
  const file = program.getSourceFile(path.join(root, caller));
  if (!file) {
    lines.push(JSON.stringify({ file: './' + caller, sites: [], error: 'not in the program' }));
    continue;
  }
  const sites = [];
  const visit = (node) => {
    if (((ts.isCallExpression(node) || ts.isNewExpression(node)) && node.expression) ||
        ts.isTaggedTemplateExpression(node)) {
      const site = siteOf(node, file);
      if (site) sites.push(site);
    } else if (ts.isJsxSelfClosingElement(node) || ts.isJsxOpeningElement(node)) {
      const site = jsxSiteOf(node, file);
      if (site) sites.push(site);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  lines.push(JSON.stringify({ file: stored(file.fileName), sites }));
}
fs.writeFileSync(out + '.part', lines.join('\n') + '\n');
fs.renameSync(out + '.part', out);

// The control-flow graph of each named function of a TypeScript or
// JavaScript tree by the rules code_cfg states, built from the TypeScript
// compiler's own syntax tree (nothing of cvn's): a block per statement at
// its first line, an if's, loop's and try's own statements descended
// into, a nested { } read as the statements it holds, a label read as the
// statement it names; a false path with no else falls through from the
// if; a loop is left through its header or a break, a continue goes back
// to it; a try's handler and its finally are reached from the try block
// (THROWS_TO), its finally from every normal exit too; a return, a throw
// and a labelled break or continue end their path. A switch is one
// statement (the tool does not descend into its cases).
//
//   node oracle_cfg_ts.js ROOT [--js] > functions.jsonl
//
// One JSON line per function with a block body: {"file": "./rel", "name",
// "line", "blocks": [lines], "edges": [[from, to, relation]]}; the name is
// the declaration's own, or the variable's, property's or field's a
// function expression is bound to.
'use strict';
const fs = require('fs');
const path = require('path');
const ts = require('../call_truth/typescript_checker').loadTypeScript();

const root = process.argv[2];
const js = process.argv.includes('--js');
const wanted = js ? ['.js', '.mjs', '.cjs'] : ['.ts', '.tsx'];

function walk(dir, out) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, out);
    else if (wanted.some((e) => entry.name.endsWith(e)) && !entry.name.endsWith('.d.ts')) out.push(full);
  }
  return out;
}

function graphOf(sf, body) {
  const blocks = new Set();
  const edges = new Map();
  const loops = [];
  const line = (node) => sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1;
  const add = (from, to, relation) => edges.set(`${from},${to},${relation}`, [from, to, relation]);
  const listOf = (statement) => (ts.isBlock(statement) ? statement.statements : [statement]);

  function sequence(statements) {
    let entry = null;
    let pending = [];
    for (const statement of statements) {
      const [first, exits] = build(statement);
      if (first === null) continue;
      if (entry === null) entry = first;
      for (const p of pending) add(p, first, 'FLOWS_TO');
      pending = exits;
    }
    return [entry, pending];
  }

  function buildIf(node) {
    const at = line(node);
    blocks.add(at);
    const [entry, exits] = sequence(listOf(node.thenStatement));
    if (entry !== null) add(at, entry, 'TRUE_BRANCH');
    if (!node.elseStatement) return [at, exits.concat([at])];
    const [other, more] = ts.isIfStatement(node.elseStatement)
      ? buildIf(node.elseStatement) : sequence(listOf(node.elseStatement));
    if (other !== null) add(at, other, 'FALSE_BRANCH');
    return [at, exits.concat(more)];
  }

  function build(node) {
    if (ts.isBlock(node)) return sequence(node.statements);
    if (ts.isLabeledStatement(node)) return build(node.statement);
    if (ts.isIfStatement(node)) return buildIf(node);
    const at = line(node);
    blocks.add(at);
    if (ts.isIterationStatement(node, false)) {
      loops.push({ header: at, breaks: [] });
      const [entry, exits] = sequence(listOf(node.statement));
      if (entry !== null) add(at, entry, 'FLOWS_TO');
      for (const e of exits) add(e, at, 'FLOWS_TO');
      return [at, [at].concat(loops.pop().breaks)];
    }
    if (ts.isTryStatement(node)) {
      const [entry, bodyExits] = sequence(node.tryBlock.statements);
      if (entry !== null) add(at, entry, 'FLOWS_TO');
      let caught = [];
      if (node.catchClause) {
        const [first, out] = sequence(node.catchClause.block.statements);
        if (first !== null) {
          add(at, first, 'THROWS_TO');
          caught = out;
        }
      }
      const exits = bodyExits.concat(caught);
      if (!node.finallyBlock) return [at, exits];
      const [first, out] = sequence(node.finallyBlock.statements);
      if (first === null) return [at, exits];
      for (const e of exits) add(e, first, 'FLOWS_TO');
      add(at, first, 'THROWS_TO');
      return [at, out];
    }
    if (ts.isBreakOrContinueStatement(node)) {
      if (!node.label && loops.length) {
        if (node.kind === ts.SyntaxKind.ContinueStatement) add(at, loops[loops.length - 1].header, 'FLOWS_TO');
        else loops[loops.length - 1].breaks.push(at);
      }
      return [at, []];
    }
    if (ts.isReturnStatement(node) || ts.isThrowStatement(node)) return [at, []];
    return [at, [at]];
  }

  sequence(body.statements);
  return { blocks: [...blocks].sort((a, b) => a - b), edges: [...edges.values()] };
}

function nameOf(node) {
  if (node.name && (ts.isIdentifier(node.name) || ts.isPrivateIdentifier(node.name) || ts.isStringLiteral(node.name)))
    return node.name.text;
  if (ts.isConstructorDeclaration(node)) return 'constructor';
  const parent = node.parent;
  if ((ts.isFunctionExpression(node) || ts.isArrowFunction(node)) && parent &&
      (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent) || ts.isPropertyDeclaration(parent)) &&
      parent.name && ts.isIdentifier(parent.name))
    return parent.name.text;
  return null;
}

for (const file of walk(root, [])) {
  const text = fs.readFileSync(file, 'utf8');
  const kind = file.endsWith('.tsx') ? ts.ScriptKind.TSX : js ? ts.ScriptKind.JS : ts.ScriptKind.TS;
  const sf = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, kind);
  const rel = './' + path.relative(root, file).split(path.sep).join('/');
  const visit = (node) => {
    if (ts.isFunctionLike(node) && node.body && ts.isBlock(node.body)) {
      const name = nameOf(node);
      if (name !== null) {
        const graph = graphOf(sf, node.body);
        process.stdout.write(JSON.stringify({
          file: rel, name, line: sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1, ...graph,
        }) + '\n');
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
}

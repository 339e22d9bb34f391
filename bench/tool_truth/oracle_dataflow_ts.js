// The def-use pairs of each named function of a TypeScript or JavaScript
// tree, from the TypeScript compiler's own syntax tree (nothing of
// cvn's), by the rule code_dataflow states: a use reads the latest
// definition of its name met before it in evaluation order (no control
// flow), a value before the target it is stored to. Definitions are the
// function's parameters, variable declarations, assignments (compound ones
// read their target first), loop and catch variables and every name a
// destructuring target or its default binds; uses are the identifiers an
// expression reads (a member's object, not its name; a shorthand
// property's name). Nested functions are left to themselves; types are no
// uses.
//
//   node oracle_dataflow_ts.js ROOT [--js] > functions.jsonl
//
// One JSON line per function with a block body: {"file": "./rel", "name",
// "line", "pairs": [[variable, definition line, use line]]}.
'use strict';
const fs = require('fs');
const path = require('path');
const ts = require('../call_truth/typescript_checker').loadTypeScript();

const root = process.argv[2];
const js = process.argv.includes('--js');
const wanted = js ? ['.js', '.mjs', '.cjs'] : ['.ts'];

function walkFiles(dir, out) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walkFiles(full, out);
    else if (wanted.some((e) => entry.name.endsWith(e)) && !entry.name.endsWith('.d.ts')) out.push(full);
  }
  return out;
}

const COMPOUND = new Set([
  ts.SyntaxKind.PlusEqualsToken, ts.SyntaxKind.MinusEqualsToken, ts.SyntaxKind.AsteriskEqualsToken,
  ts.SyntaxKind.AsteriskAsteriskEqualsToken, ts.SyntaxKind.SlashEqualsToken, ts.SyntaxKind.PercentEqualsToken,
  ts.SyntaxKind.LessThanLessThanEqualsToken, ts.SyntaxKind.GreaterThanGreaterThanEqualsToken,
  ts.SyntaxKind.GreaterThanGreaterThanGreaterThanEqualsToken, ts.SyntaxKind.AmpersandEqualsToken,
  ts.SyntaxKind.BarEqualsToken, ts.SyntaxKind.CaretEqualsToken, ts.SyntaxKind.BarBarEqualsToken,
  ts.SyntaxKind.AmpersandAmpersandEqualsToken, ts.SyntaxKind.QuestionQuestionEqualsToken,
]);

function pairsOf(sf, fn) {
  const latest = new Map();
  const pairs = new Map();
  const line = (node) => sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1;
  const define = (id) => latest.set(id.text, line(id));
  const use = (id) => {
    if (!latest.has(id.text)) return;
    const pair = [id.text, latest.get(id.text), line(id)];
    pairs.set(pair.join(','), pair);
  };

  // A binding name or pattern: defaults read before their name is bound.
  function bind(name) {
    if (ts.isIdentifier(name)) return define(name);
    for (const element of name.elements) {
      if (ts.isOmittedExpression(element)) continue;
      if (element.propertyName && ts.isComputedPropertyName(element.propertyName)) visit(element.propertyName);
      if (element.initializer) visit(element.initializer);
      bind(element.name);
    }
  }

  // An assignment's target written as an expression.
  function target(node) {
    if (ts.isParenthesizedExpression(node)) return target(node.expression);
    if (ts.isIdentifier(node)) return define(node);
    if (ts.isArrayLiteralExpression(node)) return node.elements.forEach(target);
    if (ts.isSpreadElement(node) || ts.isSpreadAssignment(node)) return target(node.expression);
    if (ts.isObjectLiteralExpression(node)) {
      for (const property of node.properties) {
        if (ts.isShorthandPropertyAssignment(property)) {
          if (property.objectAssignmentInitializer) visit(property.objectAssignmentInitializer);
          define(property.name);
        } else if (ts.isPropertyAssignment(property)) {
          if (ts.isComputedPropertyName(property.name)) visit(property.name);
          target(property.initializer);
        } else {
          target(property);
        }
      }
      return;
    }
    if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.EqualsToken) {
      visit(node.right);  // a default inside a destructuring assignment
      return target(node.left);
    }
    visit(node);  // a member or an element: its names are read
  }

  function visit(node) {
    if (!node || ts.isTypeNode(node) || ts.isTypeParameterDeclaration(node) || ts.isDecorator(node)) return;
    if (ts.isFunctionLike(node) || ts.isClassLike(node) || ts.isInterfaceDeclaration(node) ||
        ts.isTypeAliasDeclaration(node))
      return;
    if (ts.isIdentifier(node)) return use(node);
    if (ts.isVariableDeclaration(node)) {
      if (node.initializer) visit(node.initializer);
      return bind(node.name);
    }
    if (ts.isBinaryExpression(node)) {
      const operator = node.operatorToken.kind;
      if (operator === ts.SyntaxKind.EqualsToken) {
        visit(node.right);
        return target(node.left);
      }
      if (COMPOUND.has(operator)) {
        if (ts.isIdentifier(node.left)) use(node.left);
        visit(node.right);
        return target(node.left);
      }
    }
    if (ts.isForOfStatement(node) || ts.isForInStatement(node)) {
      visit(node.expression);
      if (ts.isVariableDeclarationList(node.initializer)) node.initializer.declarations.forEach((d) => bind(d.name));
      else target(node.initializer);
      return visit(node.statement);
    }
    if (ts.isCatchClause(node)) {
      if (node.variableDeclaration) bind(node.variableDeclaration.name);
      return visit(node.block);
    }
    if (ts.isPropertyAccessExpression(node)) return visit(node.expression);
    if (ts.isPropertyAssignment(node)) {
      if (ts.isComputedPropertyName(node.name)) visit(node.name);
      return visit(node.initializer);
    }
    if (ts.isShorthandPropertyAssignment(node)) return use(node.name);
    if (ts.isLabeledStatement(node)) return visit(node.statement);
    if (ts.isBreakOrContinueStatement(node)) return;
    if (ts.isAsExpression(node) || ts.isNonNullExpression(node) || ts.isTypeAssertionExpression(node) ||
        (ts.isSatisfiesExpression && ts.isSatisfiesExpression(node)))
      return visit(node.expression);
    if (ts.isCallExpression(node) || ts.isNewExpression(node)) {
      visit(node.expression);
      return (node.arguments || []).forEach(visit);
    }
    // (forEachChild stops at the first child whose visit gives a value.)
    ts.forEachChild(node, (child) => {
      visit(child);
    });
  }

  for (const parameter of fn.parameters) bind(parameter.name);
  fn.body.statements.forEach(visit);
  return [...pairs.values()];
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

for (const file of walkFiles(root, [])) {
  const text = fs.readFileSync(file, 'utf8');
  const sf = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, js ? ts.ScriptKind.JS : ts.ScriptKind.TS);
  const rel = './' + path.relative(root, file).split(path.sep).join('/');
  const visitAll = (node) => {
    if (ts.isFunctionLike(node) && node.body && ts.isBlock(node.body)) {
      const name = nameOf(node);
      if (name !== null)
        process.stdout.write(JSON.stringify({
          file: rel, name, line: sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1, pairs: pairsOf(sf, node),
        }) + '\n');
    }
    ts.forEachChild(node, visitAll);
  };
  visitAll(sf);
}

// oracle_env_ts.js ROOT: the process.env reads, sets and deletions of every
// .js/.mjs/.cjs/.ts/.tsx/.mts/.cts file under ROOT, read by the TypeScript
// compiler's parser. Prints one JSON array of [name, file, line, kind].
// process.env under a name of the file's own (`const env = process.env`,
// `const { env } = process`, `{ env: e }`) or kept on an object (a class
// field `env = process.env`, `this.env = process.env`) is followed to every
// use the checker binds to that declaration.
"use strict";
const fs = require("fs");
const path = require("path");
const ts = require(path.join(__dirname, "..", "..", "third_party", "npm", "node_modules", "typescript"));

const root = process.argv[2];
const SKIPPED = new Set(["node_modules", ".git", ".cvn", "dist", "build", "vendor"]);
const EXTENSIONS = [".js", ".jsx", ".mjs", ".cjs", ".ts", ".tsx", ".mts", ".cts"];
const found = [];

function isProcessEnv(node) {
  return node && ts.isPropertyAccessExpression(node) && node.name.text === "env" &&
    ts.isIdentifier(node.expression) && node.expression.text === "process";
}

function kindOf(node) {
  // What the access does: assigned (also compound), deleted, or read.
  const parent = node.parent;
  if (parent && ts.isDeleteExpression(parent)) return "unset";
  if (parent && ts.isBinaryExpression(parent) && parent.left === node &&
      parent.operatorToken.kind >= ts.SyntaxKind.FirstAssignment &&
      parent.operatorToken.kind <= ts.SyntaxKind.LastAssignment) return "set";
  return "read";
}

// The declarations naming process.env: `x = process.env`, `{ env } = process`,
// and on an object: a class field `env = process.env`, `this.env = process.env`.
function aliasNames(node) {
  if (ts.isPropertyDeclaration(node) && node.initializer && isProcessEnv(node.initializer) &&
      (ts.isIdentifier(node.name) || ts.isPrivateIdentifier(node.name))) return [node.name];
  if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.EqualsToken &&
      isProcessEnv(node.right) && ts.isPropertyAccessExpression(node.left) &&
      node.left.expression.kind === ts.SyntaxKind.ThisKeyword) return [node.left.name];
  if (!ts.isVariableDeclaration(node) || !node.initializer) return [];
  if (ts.isIdentifier(node.name) && isProcessEnv(node.initializer)) return [node.name];
  if (ts.isObjectBindingPattern(node.name) && ts.isIdentifier(node.initializer) &&
      node.initializer.text === "process") {
    return node.name.elements.filter((e) => !e.dotDotDotToken && ts.isIdentifier(e.name) &&
      ((e.propertyName || e.name).text === "env")).map((e) => e.name);
  }
  return [];
}

function isAlias(node, checker, aliases) {
  if (!checker) return false;
  // `this.env`: the member the checker binds the name to.
  if (ts.isPropertyAccessExpression(node) && node.expression.kind === ts.SyntaxKind.ThisKeyword) node = node.name;
  if (!ts.isIdentifier(node) && !ts.isPrivateIdentifier(node)) return false;
  const symbol = checker.getSymbolAtLocation(node);
  return !!symbol && aliases.has(symbol);
}

function visit(file, source, node, checker, aliases) {
  const line = (n) => source.getLineAndCharacterOfPosition(n.getStart(source)).line + 1;
  const isEnv = (n) => isProcessEnv(n) || isAlias(n, checker, aliases);
  if (ts.isPropertyAccessExpression(node) && isEnv(node.expression) && ts.isIdentifier(node.name)) {
    found.push([node.name.text, file, line(node), kindOf(node)]);
  } else if (ts.isElementAccessExpression(node) && isEnv(node.expression) &&
             (ts.isStringLiteral(node.argumentExpression) || ts.isNoSubstitutionTemplateLiteral(node.argumentExpression))) {
    found.push([node.argumentExpression.text, file, line(node), kindOf(node)]);
  } else if (ts.isVariableDeclaration(node) && node.initializer && isEnv(node.initializer) &&
             ts.isObjectBindingPattern(node.name)) {
    for (const element of node.name.elements) {
      if (element.dotDotDotToken) continue;
      const key = element.propertyName || element.name;
      if (ts.isIdentifier(key) || ts.isStringLiteral(key)) found.push([key.text, file, line(key), "read"]);
    }
  }
  ts.forEachChild(node, (child) => visit(file, source, child, checker, aliases));
}

function walk(folder, files) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!SKIPPED.has(entry.name)) walk(full, files);
    } else if (EXTENSIONS.some((e) => entry.name.endsWith(e))) {
      files.push(full);
    }
  }
  return files;
}

// The checker binds each use of an alias to its declaration; only the
// files that declare one need it.
const files = walk(root, []);
const withAliases = files.filter((f) => /=\s*process\b/.test(fs.readFileSync(f, "utf8")));
const program = withAliases.length ? ts.createProgram(withAliases, { allowJs: true, noResolve: true, noLib: true }) : null;
const checker = program ? program.getTypeChecker() : null;
for (const full of files) {
  const fromProgram = program && program.getSourceFile(full);
  const text = fs.readFileSync(full, "utf8");
  const name = path.basename(full);
  const kind = /\.[mc]?tsx?$/.test(name) ? (name.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS) : ts.ScriptKind.JS;
  const source = fromProgram || ts.createSourceFile(full, text, ts.ScriptTarget.Latest, true, kind);
  const aliases = new Set();
  if (fromProgram) {
    const collect = (node) => {
      for (const n of aliasNames(node)) {
        const symbol = checker.getSymbolAtLocation(n);
        if (symbol) aliases.add(symbol);
      }
      ts.forEachChild(node, collect);
    };
    collect(source);
  }
  visit(path.relative(root, full), source, source, fromProgram ? checker : null, aliases);
}
process.stdout.write(JSON.stringify(found));

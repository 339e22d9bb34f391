// oracle_env_ts.js ROOT: the process.env reads, sets and deletions of every
// .js/.mjs/.cjs/.ts/.tsx/.mts/.cts file under ROOT, read by the TypeScript
// compiler's parser. Prints one JSON array of [name, file, line, kind].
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

function visit(file, source, node) {
  const line = (n) => source.getLineAndCharacterOfPosition(n.getStart(source)).line + 1;
  if (ts.isPropertyAccessExpression(node) && isProcessEnv(node.expression) && ts.isIdentifier(node.name)) {
    found.push([node.name.text, file, line(node), kindOf(node)]);
  } else if (ts.isElementAccessExpression(node) && isProcessEnv(node.expression) &&
             (ts.isStringLiteral(node.argumentExpression) || ts.isNoSubstitutionTemplateLiteral(node.argumentExpression))) {
    found.push([node.argumentExpression.text, file, line(node), kindOf(node)]);
  } else if (ts.isVariableDeclaration(node) && node.initializer && isProcessEnv(node.initializer) &&
             ts.isObjectBindingPattern(node.name)) {
    for (const element of node.name.elements) {
      if (element.dotDotDotToken) continue;
      const key = element.propertyName || element.name;
      if (ts.isIdentifier(key) || ts.isStringLiteral(key)) found.push([key.text, file, line(key), "read"]);
    }
  }
  ts.forEachChild(node, (child) => visit(file, source, child));
}

function walk(folder) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!SKIPPED.has(entry.name)) walk(full);
    } else if (EXTENSIONS.some((e) => entry.name.endsWith(e))) {
      const text = fs.readFileSync(full, "utf8");
      const kind = /\.[mc]?tsx?$/.test(entry.name) ? (entry.name.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS)
        : ts.ScriptKind.JS;
      const source = ts.createSourceFile(full, text, ts.ScriptTarget.Latest, true, kind);
      visit(path.relative(root, full), source, source);
    }
  }
}

walk(root);
process.stdout.write(JSON.stringify(found));

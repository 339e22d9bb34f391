// The types the declarations of some TypeScript files name, as the
// TypeScript checker resolves them: for each function, method,
// constructor, class and interface of the files given, every class, interface, enum or type alias declared
// inside the tree that a type reference of its parameters, its return
// type or (a class, an interface) its property declarations names, generic arguments
// included. One JSON line per pair: {name, file, type, type_file}.
//
//   node oracle_types_ts.js TREE FILE...   (FILE relative to TREE)
const fs = require("fs");
const path = require("path");
const ts = require("./typescript_checker").loadTypeScript();

const [tree, ...chosen] = process.argv.slice(2);
const root = fs.realpathSync(tree);

function sources(dir, out) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === "node_modules" || entry.name.startsWith(".")) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) sources(full, out);
    else if (/\.tsx?$/.test(entry.name)) out.push(full);
  }
  return out;
}

const program = ts.createProgram(sources(root, []), {
  noEmit: true, skipLibCheck: true, target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.CommonJS,
  moduleResolution: ts.ModuleResolutionKind.NodeJs, strict: false, experimentalDecorators: true,
});
const checker = program.getTypeChecker();

const kinds = new Set([ts.SyntaxKind.ClassDeclaration, ts.SyntaxKind.InterfaceDeclaration,
  ts.SyntaxKind.EnumDeclaration, ts.SyntaxKind.TypeAliasDeclaration]);

function named(typeNode, found) {
  const visit = (node) => {
    if (ts.isTypeReferenceNode(node)) {
      let symbol = checker.getSymbolAtLocation(node.typeName);
      if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
      const declaration = symbol && symbol.declarations && symbol.declarations[0];
      if (declaration && kinds.has(declaration.kind)) {
        const file = fs.realpathSync(declaration.getSourceFile().fileName);
        if (file.startsWith(root + path.sep)) found.add(JSON.stringify([symbol.name, path.relative(root, file)]));
      }
    }
    ts.forEachChild(node, visit);
  };
  if (typeNode) visit(typeNode);
}

for (const rel of chosen) {
  const file = program.getSourceFile(path.join(root, rel));
  if (!file) continue;
  const emit = (name, found) => {
    for (const pair of found) {
      const [type, typeFile] = JSON.parse(pair);
      if (type !== name) console.log(JSON.stringify({ name, file: rel, type, type_file: typeFile }));
    }
  };
  const visit = (node) => {
    if (((ts.isFunctionDeclaration(node) || ts.isMethodDeclaration(node)) && node.name) || ts.isConstructorDeclaration(node)) {
      const found = new Set();
      for (const parameter of node.parameters) named(parameter.type, found);
      named(node.type, found);
      emit(ts.isConstructorDeclaration(node) ? "constructor" : node.name.getText(file), found);
    } else if ((ts.isClassDeclaration(node) || ts.isInterfaceDeclaration(node)) && node.name) {
      const found = new Set();
      for (const member of node.members)
        if (ts.isPropertyDeclaration(member) || ts.isPropertySignature(member)) named(member.type, found);
      emit(node.name.getText(file), found);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
}

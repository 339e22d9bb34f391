// Where the TypeScript language service would rename each sampled symbol.
//
//   node oracle_ts_rename.js ROOT SAMPLE OUT.json
//   node oracle_ts_rename.js ROOT --declarations OUT.json
//
// The second form lists the functions, classes and methods declared in
// ROOT as [file, line, column, name, kind], to sample from.
// ROOT holds the .ts and .js files (all of them form the program); SAMPLE is a
// JSON list of [file, line, column] (one-based line and column of a
// declaration's name, file relative to ROOT). Writes, per sample, the
// rename locations outside comments and strings as [file, line, column],
// one-based, files relative to ROOT.
"use strict";
const fs = require("fs");
const path = require("path");
const ts = require("../call_truth/typescript_checker").loadTypeScript();

const [root, samplePath, outPath] = process.argv.slice(2);
const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) { if (entry.name !== "node_modules") walk(full); }
    else if (entry.name.endsWith(".ts") || (entry.name.endsWith(".js") && !entry.name.endsWith(".min.js"))) files.push(full);
  }
})(root);
const texts = new Map(files.map((f) => [f, fs.readFileSync(f, "utf8")]));
const options = { target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.ESNext, strict: true, lib: ["lib.es2020.d.ts", "lib.dom.d.ts"],
                  moduleResolution: ts.ModuleResolutionKind.NodeJs, noEmit: true, allowJs: true,
                  checkJs: false };
const host = {
  getScriptFileNames: () => files,
  getScriptVersion: () => "1",
  getScriptSnapshot: (f) => {
    const text = texts.has(f) ? texts.get(f) : (fs.existsSync(f) ? fs.readFileSync(f, "utf8") : undefined);
    return text === undefined ? undefined : ts.ScriptSnapshot.fromString(text);
  },
  getCurrentDirectory: () => root,
  getCompilationSettings: () => options,
  getDefaultLibFileName: (o) => ts.getDefaultLibFilePath(o),
  fileExists: (f) => texts.has(f) || fs.existsSync(f),
  readFile: (f) => texts.get(f) ?? fs.readFileSync(f, "utf8"),
  readDirectory: ts.sys.readDirectory,
  directoryExists: ts.sys.directoryExists,
  getDirectories: ts.sys.getDirectories,
};
if (samplePath === "--declarations") {
  const found = [];
  for (const full of files) {
    const source = ts.createSourceFile(full, texts.get(full), ts.ScriptTarget.ES2020, true);
    (function visit(node) {
      const kind = ts.isFunctionDeclaration(node) ? "function" : ts.isClassDeclaration(node) ? "class"
                 : ts.isMethodDeclaration(node) ? "method" : undefined;
      if (kind && node.name && ts.isIdentifier(node.name)) {
        const at = source.getLineAndCharacterOfPosition(node.name.getStart(source));
        found.push([path.relative(root, full), at.line + 1, at.character + 1, node.name.text, kind]);
      }
      ts.forEachChild(node, visit);
    })(source);
  }
  fs.writeFileSync(outPath, JSON.stringify(found));
  process.exit(0);
}
const service = ts.createLanguageService(host, ts.createDocumentRegistry());
const sample = JSON.parse(fs.readFileSync(samplePath, "utf8"));
const out = [];
for (const [file, line, column] of sample) {
  const full = path.join(root, file);
  const source = service.getProgram().getSourceFile(full);
  const pos = source.getPositionOfLineAndCharacter(line - 1, column - 1);
  const found = service.findRenameLocations(full, pos, false, false, { providePrefixAndSuffixTextForRename: false }) || [];
  out.push(found.filter((l) => l.fileName.startsWith(root + "/")).map((l) => {
    const target = service.getProgram().getSourceFile(l.fileName);
    const at = target.getLineAndCharacterOfPosition(l.textSpan.start);
    return [path.relative(root, l.fileName), at.line + 1, at.character + 1];
  }));
}
fs.writeFileSync(outPath, JSON.stringify(out));

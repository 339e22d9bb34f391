// What the TypeScript oracles over a tree share: the tree's root and its
// .ts files (no .d.ts, no hidden or node_modules folders; its .js files
// with `--js`, its .tsx files too with `--tsx`), the compiler
// (`--typescript PATH`, else the npm corpus's), and checkedTree(): the
// checker over those files with the oracles' options, a file's path as
// cvn stores it ("./relative") and a node's one-based line.
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2]);
const ts = require('./typescript_checker').loadTypeScript();
// `--js`: a tree of JavaScript, read as the checker reads it with allowJs.
const isJs = process.argv.includes('--js');
// `--tsx`: its .tsx files too.
const withTsx = process.argv.includes('--tsx');

const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (isJs ? entry.name.endsWith('.js')
             : (entry.name.endsWith('.ts') && !entry.name.endsWith('.d.ts')) || (withTsx && entry.name.endsWith('.tsx')))
      files.push(full);
  }
})(root);

function checkedTree() {
  const options = { noEmit: true, skipLibCheck: true, types: [], target: ts.ScriptTarget.ES2020,
                    module: ts.ModuleKind.CommonJS, moduleResolution: ts.ModuleResolutionKind.Node10,
                    ...(isJs ? { allowJs: true, checkJs: false, maxNodeModuleJsDepth: 0 } : {}) };
  const program = ts.createProgram(files, options);
  return {
    options,
    program,
    checker: program.getTypeChecker(),
    stored: (fileName) => './' + path.relative(root, fileName),
    lineOf: (node) => node.getSourceFile().getLineAndCharacterOfPosition(node.getStart()).line + 1,
  };
}

module.exports = { root, ts, files, checkedTree };

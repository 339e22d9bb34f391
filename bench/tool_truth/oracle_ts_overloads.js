#!/usr/bin/env node
// The overloaded functions and methods of a TypeScript tree, as the
// compiler's parser groups them: each implementation with the line of its
// first overload signature, which code_get and code_signature must show.
//
//   TYPESCRIPT=/path/to/node_modules/typescript node oracle_ts_overloads.js ROOT > overloads.json
const ts = require(process.env.TYPESCRIPT || 'typescript');
const fs = require('fs'), path = require('path');
const root = process.argv[2];
const out = [];
function walk(dir) { for (const f of fs.readdirSync(dir)) { const p = path.join(dir, f); if (fs.statSync(p).isDirectory()) walk(p); else if (p.endsWith('.ts') && !p.endsWith('.d.ts')) scan(p); } }
function scan(p) {
  const sf = ts.createSourceFile(p, fs.readFileSync(p, 'utf8'), ts.ScriptTarget.Latest, true);
  const visit = (n) => {
    if ((ts.isFunctionDeclaration(n) || ts.isMethodDeclaration(n)) && n.body && n.name) {
      const sym = n.name.getText();
      const sibs = n.parent.statements || n.parent.members || [];
      const i = sibs.indexOf(n); let j = i, c = 0;
      while (j > 0 && !sibs[j-1].body && (sibs[j-1].kind === n.kind) && sibs[j-1].name && sibs[j-1].name.getText() === sym) { j--; c++; }
      if (c > 0) out.push({file: path.relative(root, p), name: sym, impl: sf.getLineAndCharacterOfPosition(n.getStart()).line + 1,
        first: sf.getLineAndCharacterOfPosition(sibs[j].getStart()).line + 1, overloads: c});
    }
    ts.forEachChild(n, visit);
  };
  visit(sf);
}
walk(root); console.log(JSON.stringify(out));

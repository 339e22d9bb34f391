// What the TypeScript oracles over a tree share: the tree's root and its
// .ts files (no .d.ts, no hidden or node_modules folders), and the compiler
// (`--typescript PATH`, else the npm corpus's).
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2]);
const ts = require('./typescript_checker').loadTypeScript();

const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (entry.name.endsWith('.ts') && !entry.name.endsWith('.d.ts')) files.push(full);
  }
})(root);

module.exports = { root, ts, files };

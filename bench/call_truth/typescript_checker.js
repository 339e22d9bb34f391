// The TypeScript compiler the oracles ask: --typescript PATH when given,
// else the one this repository pins (third_party/npm, 5.x), else the
// corpus's. The corpus's copy may be TypeScript 7, whose package is a
// native binary's launcher with no compiler API, so each candidate must
// offer createProgram.
'use strict';
const path = require('path');

function loadTypeScript() {
  const at = process.argv.indexOf('--typescript');
  const candidates = at > 0 ? [process.argv[at + 1]]
    : [path.join(__dirname, '..', '..', 'third_party', 'npm', 'node_modules', 'typescript'),
       '/work/corpora/npm/node_modules/typescript'];
  for (const candidate of candidates) {
    let ts;
    try {
      ts = require(candidate);
    } catch (error) {
      continue;
    }
    if (typeof ts.createProgram === 'function') return ts;
  }
  throw new Error(`no TypeScript compiler API at ${candidates.join(' or ')} (install third_party/npm or pass --typescript)`);
}

module.exports = { loadTypeScript };

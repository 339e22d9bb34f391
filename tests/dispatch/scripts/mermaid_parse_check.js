// Parses Mermaid files with the Mermaid library from npm, in Debian's
// headless Chromium (the library needs a DOM), with no network route.
// Prints one JSON object: file -> "ok" or the parser's message.
//
// With --labels first, each file is drawn instead, and its entry is the
// list of texts its node and subgraph labels show, and the count of
// elements a label made (an <img> or <b> in a name would be one).
//
// Usage: node mermaid_parse_check.js [--labels] <mermaid.min.js> <file.mmd>...
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const drawn = process.argv[2] === '--labels';
const [library, ...files] = process.argv.slice(drawn ? 3 : 2);

(async () => {
  const args = ['--headless=new', '--disable-gpu', '--host-resolver-rules=MAP * ~NOTFOUND'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args });
  const results = {};
  try {
    const page = await browser.newPage();
    await page.setContent('<!DOCTYPE html><html><body></body></html>');
    await page.addScriptTag({ content: fs.readFileSync(library, 'utf8') });
    await page.evaluate(() => mermaid.initialize({ startOnLoad: false }));
    for (const file of files) {
      const text = fs.readFileSync(file, 'utf8');
      results[file] = await page.evaluate(async (diagram, draw) => {
        try {
          if (!draw) {
            await mermaid.parse(diagram);
            return 'ok';
          }
          const { svg } = await mermaid.render('drawn', diagram);
          const box = document.createElement('div');
          box.innerHTML = svg;
          const labels = [...box.querySelectorAll('.nodeLabel')];
          const made = labels.reduce((count, label) => count + label.querySelectorAll('*:not(p):not(span)').length, 0);
          return { labels: labels.map((label) => label.textContent), elements: made };
        } catch (error) {
          return String((error && error.message) || error);
        }
      }, text, drawn);
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(results) + '\n');
})();

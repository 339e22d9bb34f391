// Parses Mermaid files with the Mermaid library from npm, in Debian's
// headless Chromium (the library needs a DOM), with no network route.
// Prints one JSON object: file -> "ok" or the parser's message.
//
// Usage: node mermaid_parse_check.js <mermaid.min.js> <file.mmd>...
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [library, ...files] = process.argv.slice(2);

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
      results[file] = await page.evaluate(async (diagram) => {
        try {
          await mermaid.parse(diagram);
          return 'ok';
        } catch (error) {
          return String((error && error.message) || error);
        }
      }, text);
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(results) + '\n');
})();

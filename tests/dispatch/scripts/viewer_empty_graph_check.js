// Opens the viewer page of a project that holds no graph in Debian's
// headless Chromium and prints, as one JSON object, the note the page
// shows over its drawing (or an error).
//
// Usage: node viewer_empty_graph_check.js <base url>
'use strict';
const puppeteer = require('puppeteer-core');

const [base] = process.argv.slice(2);

(async () => {
  const args = ['--headless=new', '--disable-gpu', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args });
  const result = {};
  try {
    const page = await browser.newPage();
    await page.goto(base + '/', { waitUntil: 'load' });
    try {
      await page.waitForFunction(() => document.getElementById('drawnNote').classList.contains('visible'),
                                 { timeout: 20000 });
    } catch (error) { /* fall through: the caller reads what is there */ }
    result.noteVisible = await page.$eval('#drawnNote', (note) => note.classList.contains('visible'));
    result.note = await page.$eval('#drawnNote', (note) => note.textContent);
    result.nodeCount = await page.$eval('#nodeCount', (count) => count.textContent);
  } catch (error) {
    result.error = String(error && error.stack || error);
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(result) + '\n');
})();

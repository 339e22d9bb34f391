// Loads the viewer page of a running `cvn serve` in Debian's headless
// Chromium and reports what a user waits for: the time until the counters
// show the graph, the time until the drawing exists, the bytes of every
// graph answer (on the wire and decoded), the page's script heap, console
// errors and uncaught exceptions. With --whole it also times the page
// fetching and parsing the whole graph document (/api/graph without a
// limit), what the page did before it asked for a bounded part.
//
// Usage: node viewer_load.js <base url> <chromium profile folder> [--whole]
// (NODE_PATH=third_party/npm/node_modules for puppeteer-core; the profile
// folder belongs in a scratch folder, never the real home.)
'use strict';
const puppeteer = require('puppeteer-core');

const [base, profile, ...flags] = process.argv.slice(2);

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', userDataDir: profile, protocolTimeout: 600000,
    args: ['--headless=new', '--disable-gpu', '--no-sandbox']
  });
  const out = { consoleErrors: [], pageErrors: [], graphAnswers: [], statuses: {} };
  try {
    const page = await browser.newPage();
    // A first visit: nothing answered from an earlier run's cache.
    await page.setCacheEnabled(false);
    page.on('console', (message) => { if (message.type() === 'error') out.consoleErrors.push(message.text()); });
    page.on('pageerror', (error) => out.pageErrors.push(String(error)));
    page.on('response', async (response) => {
      out.statuses[new URL(response.url()).pathname + new URL(response.url()).search] = response.status();
      if (!response.url().includes('/api/graph')) return;
      try {
        const body = await response.buffer();
        out.graphAnswers.push({ url: response.url(), decoded: body.length,
                                onTheWire: Number(response.headers()['content-length'] || body.length) });
      } catch (error) {
        out.graphAnswers.push({ url: response.url(), error: String(error) });
      }
    });
    const start = Date.now();
    await page.goto(base + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('nodeCount').textContent !== '0', { timeout: 300000 });
    out.countersMs = Date.now() - start;
    await page.waitForFunction(() => document.querySelectorAll('#graph canvas').length > 0, { timeout: 300000 });
    out.drawingMs = Date.now() - start;
    out.counters = await page.$$eval('#nodeCount, #edgeCount, #fileCount, #funcCount',
                                     (elements) => elements.map((element) => element.textContent));
    out.note = await page.$eval('#drawnNote', (element) => element.textContent);
    out.scriptHeapMB = Math.round((await page.metrics()).JSHeapUsedSize / 1e6);
    if (flags.includes('--whole')) {
      out.whole = await page.evaluate(async () => {
        const begun = performance.now();
        try {
          const answer = await (await fetch('/api/graph')).json();
          return { ms: Math.round(performance.now() - begun), nodes: answer.nodes.length };
        } catch (error) {
          return { ms: Math.round(performance.now() - begun), error: String(error) };
        }
      });
    }
  } catch (error) {
    out.error = String(error && error.stack || error);
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out, null, 1) + '\n');
})();

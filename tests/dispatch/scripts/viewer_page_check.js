// Drives the viewer page in Debian's headless Chromium through puppeteer-core
// and prints one JSON object of what it saw. The browser has no network
// route but to the server: every other request is aborted (and recorded),
// and no host name but localhost resolves. The drawing library comes from
// the server, and the page's integrity check on it runs for real.
//
// Usage: node viewer_page_check.js <base url> <screenshot.png>
'use strict';
const puppeteer = require('puppeteer-core');

const [base, screenshotFile] = process.argv.slice(2);

async function openPage(browser, options = {}) {
  const page = await browser.newPage();
  const seen = { graphRequests: 0, unboundedGraphRequests: [], consoleErrors: [], foreign: [], inFlight: 0,
                 maxInFlight: 0 };
  await page.setRequestInterception(true);
  const settled = (request) => { if (request.url().includes('/api/graph')) seen.inFlight--; };
  page.on('requestfinished', settled);
  page.on('requestfailed', settled);
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(base)) {
      seen.foreign.push(url);
      request.abort();
      return;
    }
    if (url.includes('/api/graph')) {
      seen.graphRequests++;
      if (!new URL(url).searchParams.has('limit')) seen.unboundedGraphRequests.push(url);
      seen.maxInFlight = Math.max(seen.maxInFlight, ++seen.inFlight);
      // A graph slower than the refresh period: refreshes must not pile up.
      if (options.slowGraph && options.slowGraph.on) {
        setTimeout(() => request.continue(), 4000);
        return;
      }
    }
    if (options.noProjects && url.endsWith('/api/projects')) {
      request.respond({ status: 200, contentType: 'application/json', body: '{"projects":[]}' });
      return;
    }
    if (options.failProjects && url.endsWith('/api/projects')) {
      request.respond({ status: 500, contentType: 'text/plain', body: 'registry unreadable' });
      return;
    }
    request.continue();
  });
  page.on('console', (message) => { if (message.type() === 'error') seen.consoleErrors.push(message.text()); });
  await page.goto(base + '/', { waitUntil: 'load' });
  return { page, seen };
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
const listLabels = (page) => page.$$eval('#nodeList .node-label', (rows) => rows.map((row) => row.textContent));

// The list is drawn at once from the local filter and again when the
// server's search answers after the typing pauses; under load the read can
// fall between the two, so wait for the rows the step expects (and, when
// they never come, read what is there for the test to report).
async function listLabelsOnceEqual(page, expected) {
  try {
    await page.waitForFunction((want) => {
      const rows = [...document.querySelectorAll('#nodeList .node-label')].map((row) => row.textContent);
      return JSON.stringify(rows) === JSON.stringify(want);
    }, { timeout: 20000 }, expected);
  } catch (error) { /* fall through: the caller compares what it reads */ }
  return listLabels(page);
}

async function waitForCounters(page, value) {
  await page.waitForFunction((expected) => document.getElementById('nodeCount').textContent === expected,
                             { timeout: 20000 }, String(value));
}

(async () => {
  const args = ['--headless=new', '--disable-gpu', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args });
  const result = {};
  try {
    // The served project is listed second: the page must open on it all
    // the same.
    const listed = await fetch(base + '/api/projects');
    const servedAt = Number(listed.headers.get('X-Served-Project'));
    const projects = await listed.json();
    const firstGraph = await (await fetch(base + '/api/graph')).json();

    const slowGraph = { on: false };
    const { page, seen } = await openPage(browser, { slowGraph });
    await waitForCounters(page, firstGraph.stats.total_nodes);
    result.libraryLoaded = await page.evaluate(() => typeof vis !== 'undefined' && !!vis.Network);
    result.counters = {
      nodes: await text(page, '#nodeCount'), edges: await text(page, '#edgeCount'),
      files: await text(page, '#fileCount'), functions: await text(page, '#funcCount')
    };
    result.expected = {
      nodes: String(firstGraph.stats.total_nodes), edges: String(firstGraph.stats.total_edges),
      files: String(firstGraph.stats.files), functions: String(firstGraph.stats.functions)
    };
    result.title = await page.title();
    result.options = await page.$$eval('#projectSelect option', (options) => options.map((o) => o.textContent));
    result.pwned = await page.evaluate(() => window.pwned === 1);
    result.listRows = (await listLabels(page)).length;

    await page.click('.filter[data-type="FILE"]');
    result.fileRows = (await listLabels(page)).length;
    result.expectedFileRows = Math.min(100, firstGraph.nodes.filter((node) => node.type === 'FILE').length);
    await page.click('.filter[data-type="all"]');

    await page.type('#search', 'tool_search');
    result.searchRows = await listLabelsOnceEqual(page, ['tool_search']);
    await page.$eval('#search', (input) => { input.value = ''; });
    await page.type('#search', 'bcdefghij_abcdefghij_abcdefghij');  // the 31-character name
    result.longLabel = await listLabelsOnceEqual(page, ['...hij_abcdefghij_abcdefghij']);
    await page.click('#nodeList .node-row');
    result.detailsVisible = await page.$eval('#details', (element) => element.classList.contains('visible'));
    result.detailLines = await text(page, '#detailLines');
    await page.$eval('#search', (input) => { input.value = ''; input.dispatchEvent(new Event('input')); });

    await page.click('#physicsBtn');
    result.physics = await text(page, '#physicsBtn');

    const before = seen.graphRequests;
    await page.click('#autoRefresh');
    await new Promise((resolve) => setTimeout(resolve, 7000));
    result.autoRefreshRequests = seen.graphRequests - before;
    slowGraph.on = true;
    seen.maxInFlight = 0;
    await new Promise((resolve) => setTimeout(resolve, 12000));
    result.slowMaxInFlight = seen.maxInFlight;
    await page.click('#autoRefresh');
    slowGraph.on = false;
    await page.waitForFunction(() => !document.getElementById('refreshIndicator').classList.contains('visible'),
                               { timeout: 20000 });

    const otherAt = servedAt === 0 ? 1 : 0;
    const second = projects.projects[otherAt];
    const secondGraph = await (await fetch(base + '/api/graph?graph=' + encodeURIComponent(second.graph_name))).json();
    await page.select('#projectSelect', String(otherAt));
    await waitForCounters(page, secondGraph.stats.total_nodes);
    result.switchedTitle = await page.title();
    result.switchedNodes = await text(page, '#nodeCount');
    result.expectedSwitchedNodes = String(secondGraph.stats.total_nodes);
    result.drawnNodes = await page.evaluate(() => document.querySelectorAll('#graph canvas').length > 0);
    result.drawnNote = await text(page, '#drawnNote');
    // A node the drawing left out is found by the search all the same:
    // the server searches the whole graph.
    const drawn = await (await fetch(base + '/api/graph?limit=2000&graph=' + encodeURIComponent(second.graph_name))).json();
    const drawnIds = new Set(drawn.nodes.map((node) => node.id));
    const leftOut = secondGraph.nodes.find((node) => node.type === 'FUNCTION' && !drawnIds.has(node.id));
    result.leftOutLabel = leftOut ? leftOut.label : null;
    if (leftOut) {
      await page.type('#search', leftOut.label);
      await page.waitForFunction((label) => [...document.querySelectorAll('#nodeList .node-label')]
        .some((row) => row.textContent === label), { timeout: 20000 }, leftOut.label);
      result.leftOutFound = await listLabels(page);
      await page.$eval('#search', (input) => { input.value = ''; input.dispatchEvent(new Event('input')); });
    }
    await page.screenshot({ path: screenshotFile });
    result.foreign = seen.foreign;
    result.consoleErrors = seen.consoleErrors;
    result.unboundedGraphRequests = seen.unboundedGraphRequests;

    const failing = await openPage(browser, { failProjects: true });
    await failing.page.waitForFunction(
      () => document.querySelector('#projectSelect option').textContent === 'Current Project', { timeout: 20000 });
    result.failedProjects = await failing.page.$$eval('#projectSelect option', (o) => o.map((x) => x.textContent));
    result.failedGraphRequests = failing.seen.graphRequests;

    const served = await (await fetch(base + '/api/graph')).json();
    const unregistered = await openPage(browser, { noProjects: true });
    await waitForCounters(unregistered.page, served.stats.total_nodes);
    result.unregisteredOptions = await unregistered.page.$$eval('#projectSelect option', (o) => o.map((x) => x.textContent));
    result.unregisteredNodes = await text(unregistered.page, '#nodeCount');
    result.expectedUnregisteredNodes = String(served.stats.total_nodes);
  } catch (error) {
    result.error = String(error && error.stack || error);
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(result) + '\n');
})();

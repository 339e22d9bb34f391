// The viewer page served at "/": one HTML document with inline style and
// script that draws the graph with vis-network, which the server itself
// serves (viewer_assets.h) and the browser checks by its integrity digest.
// Every name, label and path from the graph is put into the page as text,
// never as markup.
//
// A large project's graph is more than a browser can lay out or even
// download: the page asks the server for at most MAX_DRAWN nodes (the
// most connected of those the kind filter and the search keep, chosen by
// the server) and says how many it left out. A refresh never starts while
// another is in flight, and an answer the page has drawn already (the
// same entity tag) is not drawn again. The page opens on the project the
// server was started for.
#include <string_view>

#include "reports/server/viewer_assets.h"
#include "reports/server/visualization_server.h"

namespace server {

namespace {

// Edits `text` in place and swaps the first match only, so a marker that appears twice keeps its
// second copy. When `from` does not occur, the text stays as it was and the caller is not told: a
// marker renamed in the page but not in the calls below would reach the browser literally. The new
// text goes in as it stands, with no HTML escaping. Both markers sit inside double-quoted
// attributes of the script tag, so a value put there must hold no double quote. Neither view may
// point into `text`, since the edit can move its storage.
void replace_once(std::string& text, std::string_view from, std::string_view to) {
  // The search compares bytes exactly, case included, and starts at the front of the text. For the
  // page that means the whole document is open to a match, style and script as well as the head,
  // so a marker must be a string that nothing earlier in the page spells. The `@` at both ends
  // sees to that: the style sheet has `@keyframes`, which shares the first character but matches
  // neither marker.
  const size_t at = text.find(from);
  // The check for npos has to come first, because `replace` throws std::out_of_range for a
  // position past the end. The length removed is that of the marker, not of the value, so the two
  // may differ and the rest of the page shifts to fit. For example, `@VIS_NETWORK_PATH@` is 18
  // characters and `/vendor/vis-network.min.js` is 26, so that call makes the page 8 characters
  // longer. The inserted value is not searched again here, though a later call does search the
  // whole text, values included.
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

// Returns the same text for every request, whichever project is served, because nothing about a
// project is written into it here. The script fetches that itself: `loadProjects` reads
// /api/projects, takes the served entry's index from the X-Served-Project header, then calls
// `fetchGraph`, whose answer goes through `draw` to `show`. When the header is missing the index
// parses to NaN, which equals no entry, so the page offers "Current Project" and asks for the
// graph without a name. Anything that varies by project or by request therefore belongs in those
// answers and not in this text.
const std::string& index_page() {
  // The lambda runs once, on the first call, and the language makes other threads that arrive
  // meanwhile wait for it to finish. Request threads can therefore call this with no lock of their
  // own, and since the string is const afterwards they can all read it at the same time. If
  // building throws, for instance when memory runs out, the static stays uninitialized and the
  // next call tries again.
  static const std::string page = [] {
    // A raw string, so quotes, backslashes and parentheses need no escaping; it ends at the first
    // `)PAGE"`, which the page must not contain. The doctype follows the opening parenthesis
    // directly to stay the first thing sent. Comments inside are part of the page and go to the
    // browser. Order matters in the script: it stands after the elements it looks up by id, and
    // its three starting calls come last, after `let` variables such as `noGraph` and
    // `lastMatched`, which throw if read before their declaration has run. MAX_DRAWN is also the
    // limit sent: with 5000 matches and 2000 nodes received, the note reports 3000 left out.
    std::string text = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Code Graph Visualizer</title>
<link rel="icon" href="data:,">
<script src="@VIS_NETWORK_PATH@" integrity="@VIS_NETWORK_INTEGRITY@"></script>
<style>
  * { box-sizing: border-box; }
  html, body { margin: 0; height: 100%; }
  body {
    background: #0d1117; color: #c9d1d9; display: flex; flex-direction: column;
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif; font-size: 14px;
  }
  header {
    background: #161b22; border-bottom: 1px solid #30363d; padding: 10px 16px;
    display: flex; align-items: center; gap: 12px; flex-wrap: wrap;
  }
  h1 { color: #f0f6fc; font-size: 18px; margin: 0 8px 0 0; }
  h2 { color: #f0f6fc; font-size: 13px; text-transform: uppercase; letter-spacing: 0.04em; margin: 16px 0 8px; }
  select, input, button {
    background: #0d1117; color: #c9d1d9; border: 1px solid #30363d; border-radius: 6px;
    padding: 6px 10px; font: inherit;
  }
  #projectSelect { width: 180px; }
  #projectPath { color: #8b949e; font-size: 12px; max-width: 200px; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
  #search { width: 250px; }
  button { cursor: pointer; }
  button:hover { border-color: #58a6ff; }
  button.active { background: #238636; border-color: #238636; color: #fff; }
  #refreshIndicator { display: none; color: #3fb950; font-size: 12px; align-items: center; gap: 6px; }
  #refreshIndicator.visible { display: inline-flex; }
  .spinner {
    width: 12px; height: 12px; border: 2px solid #3fb950; border-top-color: transparent; border-radius: 50%;
    animation: spin 0.8s linear infinite;
  }
  @keyframes spin { to { transform: rotate(360deg); } }
  .counters { margin-left: auto; display: flex; gap: 14px; color: #8b949e; }
  .counters span span { color: #58a6ff; font-weight: 600; }
  main { flex: 1; display: flex; min-height: 0; }
  aside {
    width: 280px; background: #161b22; border-right: 1px solid #30363d; padding: 4px 16px 16px;
    display: flex; flex-direction: column; min-height: 0;
  }
  .filters { display: flex; flex-wrap: wrap; gap: 6px; }
  .filter { border-radius: 999px; padding: 4px 12px; font-size: 12px; }
  .legend-item { display: flex; align-items: center; gap: 8px; margin: 4px 0; color: #8b949e; }
  .swatch { width: 12px; height: 12px; border-radius: 3px; display: inline-block; }
  #nodeList { overflow-y: auto; flex: 1; min-height: 0; }
  .node-row {
    display: flex; align-items: center; gap: 8px; padding: 4px 6px; border-radius: 4px; cursor: pointer;
    white-space: nowrap; overflow: hidden;
  }
  .node-row:hover { background: #0d1117; }
  .dot { width: 8px; height: 8px; border-radius: 50%; flex: none; }
  #graphArea { flex: 1; position: relative; min-width: 0; }
  #graph { position: absolute; inset: 0; }
  #drawnNote {
    display: none; position: absolute; left: 20px; top: 14px; max-width: 60%; background: #161b22;
    border: 1px solid #30363d; border-radius: 6px; padding: 6px 10px; color: #8b949e; font-size: 12px;
  }
  #drawnNote.visible { display: block; }
  #details {
    display: none; position: absolute; right: 20px; bottom: 20px; width: 320px; background: #161b22;
    border: 1px solid #30363d; border-radius: 8px; padding: 14px;
  }
  #details.visible { display: block; }
  #detailsTitle { color: #f0f6fc; font-weight: 600; margin-bottom: 10px; word-break: break-all; }
  .detail-row { display: flex; justify-content: space-between; gap: 10px; margin: 4px 0; }
  .detail-row .key { color: #8b949e; }
  .detail-row .value { word-break: break-all; text-align: right; }
</style>
</head>
<body>
<header>
  <h1>Code Graph Visualizer</h1>
  <select id="projectSelect" title="Registered projects (read-only)"><option>Loading projects...</option></select>
  <span id="projectPath"></span>
  <input id="search" type="search" placeholder="Search nodes..." autocomplete="off">
  <button id="autoRefresh" type="button">Auto-refresh</button>
  <button id="fitBtn" type="button">Fit View</button>
  <button id="physicsBtn" type="button">Physics: ON</button>
  <span id="refreshIndicator"><span class="spinner"></span>Refreshing...</span>
  <div class="counters">
    <span>Nodes: <span id="nodeCount">0</span></span>
    <span>Edges: <span id="edgeCount">0</span></span>
    <span>Files: <span id="fileCount">0</span></span>
    <span>Functions: <span id="funcCount">0</span></span>
  </div>
</header>
<main>
  <aside>
    <h2>Filter by Type</h2>
    <div class="filters">
      <button class="filter active" type="button" data-type="all">All</button>
      <button class="filter" type="button" data-type="FILE">Files</button>
      <button class="filter" type="button" data-type="CLASS">Classes</button>
      <button class="filter" type="button" data-type="FUNCTION">Functions</button>
      <button class="filter" type="button" data-type="METHOD">Methods</button>
      <button class="filter" type="button" data-type="STRUCT">Structs</button>
      <button class="filter" type="button" data-type="IMPORT">Imports</button>
    </div>
    <h2>Legend</h2>
    <div id="legend"></div>
    <h2>Nodes</h2>
    <div id="nodeList"></div>
  </aside>
  <div id="graphArea">
    <div id="graph"></div>
    <div id="drawnNote"></div>
    <div id="details">
      <div id="detailsTitle">Node Details</div>
      <div class="detail-row"><span class="key">Type</span><span class="value" id="detailType">-</span></div>
      <div class="detail-row"><span class="key">File</span><span class="value" id="detailFile">-</span></div>
      <div class="detail-row"><span class="key">Lines</span><span class="value" id="detailLines">-</span></div>
    </div>
  </div>
</main>
<script>
(function () {
  'use strict';
  const TYPE_COLORS = {
    FILE: '#f97316', CLASS: '#8b5cf6', FUNCTION: '#3b82f6', METHOD: '#06b6d4',
    STRUCT: '#10b981', ENUM: '#ec4899', INTERFACE: '#f59e0b', IMPORT: '#6b7280'
  };
  const DEFAULT_COLOR = '#6b7280';
  const LEGEND = [['File', 'FILE'], ['Class', 'CLASS'], ['Function', 'FUNCTION'], ['Method', 'METHOD'],
                  ['Struct', 'STRUCT'], ['Import', 'IMPORT']];
  const REFRESH_MS = 3000;
  const MAX_LIST_ROWS = 100;
  // More nodes than this make the layout too slow for the page to answer.
  const MAX_DRAWN = 2000;
  // Typing in the search box asks the server once the typing pauses.
  const SEARCH_PAUSE_MS = 250;

  let network = null;
  let nodesData = null;
  let edgesData = null;
  let allNodes = [];
  let allEdges = [];
  let projects = [];
  let currentProject = null;
  let autoRefreshOn = false;
  let refreshTimer = null;
  let physicsOn = true;
  let activeType = 'all';
  let degree = new Map();
  let fetching = false;
  let queued = null;
  let drawnTag = null;
  let searchTimer = null;

  const $ = (id) => document.getElementById(id);
  const colorOf = (type) => TYPE_COLORS[type] || DEFAULT_COLOR;
  const tail = (text, n) => (text.length > n ? text.slice(text.length - n) : text);

  function hoverText(node) {
    const box = document.createElement('div');
    box.appendChild(document.createTextNode(node.type + ': ' + node.label));
    box.appendChild(document.createElement('br'));
    box.appendChild(document.createTextNode(node.file_path + ':' + node.start_line));
    return box;
  }

  function drawnNode(node) {
    return {
      id: node.id,
      label: tail(String(node.label), 30),
      title: hoverText(node),
      color: { background: colorOf(node.type), border: colorOf(node.type) },
      kind: node.type,
      filePath: node.file_path,
      startLine: node.start_line,
      endLine: node.end_line,
      fullLabel: String(node.label)
    };
  }

  function drawnEdge(edge, index) {
    return {
      id: index, from: edge.from, to: edge.to, label: String(edge.label), arrows: 'to',
      color: { color: '#30363d', highlight: '#58a6ff' }
    };
  }

  function passes(node) {
    const search = $('search').value.toLowerCase();
    if (activeType !== 'all' && node.kind !== activeType) return false;
    return search === '' || node.fullLabel.toLowerCase().includes(search);
  }

  function renderNodeList() {
    const list = $('nodeList');
    list.replaceChildren();
    let shown = 0;
    for (const node of allNodes) {
      if (shown >= MAX_LIST_ROWS) break;
      if (!passes(node)) continue;
      shown++;
      const row = document.createElement('div');
      row.className = 'node-row';
      row.dataset.id = node.id;
      const dot = document.createElement('span');
      dot.className = 'dot';
      dot.style.background = colorOf(node.kind);
      const text = document.createElement('span');
      text.className = 'node-label';
      text.textContent = node.fullLabel.length > 25 ? '...' + tail(node.fullLabel, 25) : node.fullLabel;
      row.append(dot, text);
      row.addEventListener('click', () => selectNode(node.id));
      list.appendChild(row);
    }
  }

  function showDetails(id) {
    const node = allNodes.find((candidate) => candidate.id === id);
    if (!node) return;
    $('detailsTitle').textContent = node.fullLabel;
    $('detailType').textContent = node.kind;
    const path = String(node.filePath);
    $('detailFile').textContent = path.slice(path.lastIndexOf('/') + 1);
    $('detailLines').textContent = node.startLine + ' - ' + node.endLine;
    $('details').classList.add('visible');
  }

  function hideDetails() { $('details').classList.remove('visible'); }

  function selectNode(id) {
    if (!network) return;
    // A node left out of the drawing is drawn with the edges it has there.
    if (!nodesData.get(id)) {
      const node = allNodes.find((candidate) => candidate.id === id);
      if (!node) return;
      nodesData.add(node);
      const drawn = new Set(nodesData.getIds());
      edgesData.add(allEdges.filter((edge) => (edge.from === id && drawn.has(edge.to)) ||
                                              (edge.to === id && drawn.has(edge.from))));
    }
    network.selectNodes([id]);
    network.focus(id, { scale: 1.5, animation: true });
    showDetails(id);
  }

  // The nodes to draw of those given: all of them up to MAX_DRAWN, else
  // the most connected. `matched` is how many passed the filters on the
  // server, which sent the most connected of them; the note says how many
  // were left out.
  function capped(nodes, matched) {
    const note = $('drawnNote');
    const drawn = nodes.length <= MAX_DRAWN ? nodes
      : nodes.slice().sort((a, b) => (degree.get(b.id) || 0) - (degree.get(a.id) || 0)).slice(0, MAX_DRAWN);
    const total = Math.max(matched ?? nodes.length, nodes.length);
    if (noGraph !== null) {
      note.textContent = noGraph;
      note.classList.add('visible');
      return drawn;
    }
    if (drawn.length >= total) {
      note.classList.remove('visible');
      return drawn;
    }
    note.textContent = 'Drawing the ' + drawn.length + ' most connected of ' + total + ' nodes; ' +
      (total - drawn.length) + ' left out. Filter by type or search to draw others.';
    note.classList.add('visible');
    return drawn;
  }

  function edgesAmong(nodes) {
    const ids = new Set(nodes.map((node) => node.id));
    return allEdges.filter((edge) => ids.has(edge.from) && ids.has(edge.to));
  }

  let lastMatched = null;
  // The server's word that the project is not indexed yet, shown in place
  // of an empty drawing.
  let noGraph = null;

  function show(nodes) {
    const drawn = capped(nodes, lastMatched);
    if (!network) {
      createNetwork(drawn, edgesAmong(drawn));
      return;
    }
    nodesData.clear();
    edgesData.clear();
    nodesData.add(drawn);
    edgesData.add(edgesAmong(drawn));
  }

  // The drawing follows the filters at once with what the page holds, and
  // the server is asked for the nodes they keep among the whole graph.
  function applyFilters(event) {
    if (!network) return;
    show(allNodes.filter(passes));
    renderNodeList();
    clearTimeout(searchTimer);
    const ask = () => fetchGraph(graphParamOf(currentProject));
    if (event && event.type === 'input') searchTimer = setTimeout(ask, SEARCH_PAUSE_MS);
    else ask();
  }

  function createNetwork(nodes, edges) {
    nodesData = new vis.DataSet(nodes);
    edgesData = new vis.DataSet(edges);
    const options = {
      nodes: { shape: 'dot', size: 12, font: { size: 11, color: '#c9d1d9' }, borderWidth: 2, shadow: true },
      edges: { width: 1, font: { size: 9, color: '#8b949e', strokeWidth: 0 }, smooth: { type: 'continuous' } },
      physics: {
        enabled: true,
        solver: 'forceAtlas2Based',
        forceAtlas2Based: { gravitationalConstant: -30, centralGravity: 0.005, springLength: 100, damping: 0.5 },
        stabilization: { iterations: 100 }
      },
      interaction: { hover: true, tooltipDelay: 100 }
    };
    network = new vis.Network($('graph'), { nodes: nodesData, edges: edgesData }, options);
    network.on('click', (params) => {
      if (params.nodes.length > 0) showDetails(params.nodes[0]);
      else hideDetails();
    });
  }

  function draw(answer) {
    const stats = answer.stats || {};
    $('nodeCount').textContent = String(stats.total_nodes ?? 0);
    $('edgeCount').textContent = String(stats.total_edges ?? 0);
    $('fileCount').textContent = String(stats.files ?? 0);
    $('funcCount').textContent = String(stats.functions ?? 0);
    lastMatched = typeof answer.matched === 'number' ? answer.matched : null;
    noGraph = typeof answer.no_graph === 'string' ? answer.no_graph : null;
    allNodes = (answer.nodes || []).map(drawnNode);
    allEdges = (answer.edges || []).map(drawnEdge);
    degree = new Map();
    for (const edge of allEdges) {
      degree.set(edge.from, (degree.get(edge.from) || 0) + 1);
      degree.set(edge.to, (degree.get(edge.to) || 0) + 1);
    }
    show(allNodes);
    renderNodeList();
  }

  // One request at a time: a refresh due while one is in flight is
  // skipped; a project change waits for it and then fetches.
  async function fetchGraph(graphName, refresh = false) {
    if (fetching) {
      if (!refresh) queued = { graphName };
      return;
    }
    fetching = true;
    $('refreshIndicator').classList.add('visible');
    try {
      const query = new URLSearchParams();
      if (graphName !== null && graphName !== undefined) query.set('graph', graphName);
      query.set('limit', String(MAX_DRAWN));
      if (activeType !== 'all') query.set('type', activeType);
      const search = $('search').value;
      if (search !== '') query.set('q', search);
      const url = '/api/graph?' + query.toString();
      const response = await fetch(url, { cache: 'no-cache' });
      const tag = response.headers.get('ETag');
      const key = url + ' ' + tag;
      if (response.ok && tag && key === drawnTag) return;
      const answer = await response.json();
      draw(answer);
      drawnTag = key;
    } catch (error) {
      console.error('Failed to fetch graph:', error);
    } finally {
      fetching = false;
      $('refreshIndicator').classList.remove('visible');
    }
    if (queued) {
      const next = queued;
      queued = null;
      await fetchGraph(next.graphName);
    }
  }

  // The served project's graph is asked for without a name: the server
  // holds it open, and two projects may share a graph name.
  function graphParamOf(project) { return project && !project.served ? project.graph_name : null; }

  function showProject(project) {
    currentProject = project;
    document.title = project.name + ' - Code Graph';
    const path = String(project.path);
    const element = $('projectPath');
    element.textContent = path.length > 30 ? '...' + tail(path, 30) : path;
    element.title = path;
  }

  async function loadProjects() {
    const select = $('projectSelect');
    try {
      const response = await fetch('/api/projects');
      const answer = await response.json();
      projects = answer.projects || [];
      const servedAt = Number.parseInt(response.headers.get('X-Served-Project') ?? '', 10);
      select.replaceChildren();
      projects.forEach((project, index) => {
        project.served = index === servedAt;
        const option = document.createElement('option');
        option.value = String(index);
        option.textContent = project.name;
        select.appendChild(option);
      });
      const served = projects.find((project) => project.served);
      if (served) {
        select.value = String(projects.indexOf(served));
        showProject(served);
      } else {
        // A project served before it was registered: its graph is the
        // server's own, not an empty page nor another project's.
        const option = document.createElement('option');
        option.value = '';
        option.textContent = 'Current Project';
        select.prepend(option);
        select.value = '';
      }
      await fetchGraph(graphParamOf(served));
    } catch (error) {
      console.error('Failed to load projects:', error);
      const option = document.createElement('option');
      option.textContent = 'Current Project';
      select.replaceChildren(option);
    }
  }

  function renderLegend() {
    const legend = $('legend');
    for (const [word, type] of LEGEND) {
      const item = document.createElement('div');
      item.className = 'legend-item';
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = colorOf(type);
      const text = document.createElement('span');
      text.textContent = word;
      item.append(swatch, text);
      legend.appendChild(item);
    }
  }

  function wireControls() {
    for (const button of document.querySelectorAll('.filter')) {
      button.addEventListener('click', () => {
        for (const other of document.querySelectorAll('.filter')) other.classList.remove('active');
        button.classList.add('active');
        activeType = button.dataset.type;
        applyFilters();
      });
    }
    $('search').addEventListener('input', applyFilters);
    $('fitBtn').addEventListener('click', () => { if (network) network.fit({ animation: true }); });
    $('physicsBtn').addEventListener('click', () => {
      if (!network) return;
      physicsOn = !physicsOn;
      network.setOptions({ physics: { enabled: physicsOn } });
      $('physicsBtn').textContent = physicsOn ? 'Physics: ON' : 'Physics: OFF';
    });
    $('autoRefresh').addEventListener('click', () => {
      autoRefreshOn = !autoRefreshOn;
      $('autoRefresh').classList.toggle('active', autoRefreshOn);
      // The next refresh is timed from the end of the last, so a slow
      // answer never piles requests up.
      const tick = async () => {
        await fetchGraph(graphParamOf(currentProject), true);
        if (autoRefreshOn) refreshTimer = setTimeout(tick, REFRESH_MS);
      };
      if (autoRefreshOn) {
        refreshTimer = setTimeout(tick, REFRESH_MS);
      } else {
        clearTimeout(refreshTimer);
        refreshTimer = null;
      }
    });
    $('projectSelect').addEventListener('change', (event) => {
      const value = event.target.value;
      if (value === '') {
        currentProject = null;
        document.title = 'Code Graph Visualizer';
        $('projectPath').textContent = '';
        fetchGraph(null);
        return;
      }
      const project = projects[Number(value)];
      if (!project) return;
      showProject(project);
      fetchGraph(graphParamOf(project));
    });
  }

  renderLegend();
  wireControls();
  loadProjects();
})();
</script>
</body>
</html>
)PAGE";
    // The constant is the one `serve_visualization` registers the route with, so the address in
    // the page and the address answered cannot drift apart; a path typed into the page by hand
    // could. The script tag has neither `async` nor `defer`, so the browser runs the library
    // before it reaches the inline script, and the global `vis` exists by the time `createNetwork`
    // uses it. Adding either attribute would end that guarantee. The path starts with a slash and
    // names no host, so the browser loads it from whatever address the page was opened at.
    replace_once(text, "@VIS_NETWORK_PATH@", kVisNetworkPath);
    // The value must be the digest of exactly the bytes `vis_network_script` returns, so the
    // library, this digest and the entity tag in viewer_assets.h have to change together. On a
    // mismatch the browser does not run the script and `vis` stays undefined. `createNetwork` then
    // throws inside `draw`, and `fetchGraph` catches that and logs it to the console: the counters
    // are filled in by then, but the drawing and the node list stay empty. `drawnTag` is not set
    // in that case, so the next refresh does not take the answer for one already drawn.
    replace_once(text, "@VIS_NETWORK_INTEGRITY@", kVisNetworkIntegrity);
    // Both markers must be replaced before this point, since the result becomes the const `page`
    // and cannot be edited later. What changes after that changes in the browser. `fetchGraph`
    // remembers the request URL together with the entity tag, so the same tag under another filter
    // or project is still drawn. While a request runs, `queued` holds one waiting request and a
    // newer one overwrites it: choosing projects A, B and C quickly, with A still loading, fetches
    // C next and skips B. An error answer is plain text, which fails to parse as JSON, so the
    // previous drawing stays.
    return text;
  }();
  // Hands out a reference to the static string and copies nothing here. It stays valid until the
  // program's static objects are destroyed at exit, so a caller may keep it while the server runs.
  // Every call gives the same object, and being const it cannot be adapted for one response; a
  // caller that needs a variant has to make its own copy.
  return page;
}

}  // namespace server

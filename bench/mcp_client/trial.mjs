// A conformance trial of `cvn mcp` against the official MCP TypeScript SDK
// client: what a real peer accepts and rejects. Not a CTest test: it needs
// the SDK from the npm registry (see README.md).
//
// Usage: node trial.mjs <folder holding node_modules> <cvn binary> [--json] [--no-tools]
// (--no-tools leaves out step 3, the call of every tool.)
//
// It makes a small project and a private HOME and CVN_CACHE_ROOT in a temp
// folder, then:
//  1. initialize: the SDK's newest protocol version, and older ones sent
//     by hand (the server must answer one the client supports);
//  2. tools/list through the SDK (its result schema) and every inputSchema
//     compiled by Ajv as the SDK's validator does;
//  3. tools/call of every listed tool with its schema's required arguments
//     (values made from their types): no transport error, no crash;
//  4. ping, an unknown method, invalid params;
//  5. cancellation through an AbortSignal: no answer may follow;
//  6. progress: whether notifications/progress come for a progressToken.
// Prints a report and exits 1 when a check that the protocol fixes failed.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [npmFolder, cvn, ...flags] = process.argv.slice(2);
if (!npmFolder || !cvn) {
  console.error('usage: node trial.mjs <folder holding node_modules> <cvn binary> [--json]');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(npmFolder), 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const types = require('@modelcontextprotocol/sdk/types.js');
const { McpError, LATEST_PROTOCOL_VERSION, SUPPORTED_PROTOCOL_VERSIONS } = types;
const Ajv = require('ajv');

// Tools that start agents or other programs a fresh machine lacks, or wait
// by design: called, they would only time out.
const SKIPPED = new Map([
  ['code_plan_wait', 'waits for a plan to finish'],
  ['squad_launch', 'starts agent sessions in tmux'],
  ['code_plan_dispatch', 'starts an agent'],
]);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cvn-mcp-trial-'));
const root = path.join(scratch, 'project');
fs.mkdirSync(path.join(root, 'src'), { recursive: true });
fs.writeFileSync(path.join(root, 'src', 'a.py'),
  'import os\n\n\ndef f(x):\n    return helper(x) + 1\n\n\ndef helper(y):\n    return y * 2\n\n\nclass Shelf:\n' +
  '    def count(self):\n        return f(3)\n');
fs.writeFileSync(path.join(root, 'src', 'b.ts'),
  'export function g(n: number): number {\n  return n + 1;\n}\n\nexport class Box {\n  size(): number {\n    return g(2);\n  }\n}\n');
fs.writeFileSync(path.join(root, 'README.md'), '# Trial\n\n## Usage\n\nCall f.\n');
const env = {
  ...process.env,
  HOME: path.join(scratch, 'home'),
  CVN_CACHE_ROOT: path.join(scratch, 'cache'),
  CV_NO_DAEMON: '1',
  CV_NO_SUPERVISE: '1',
  CVN_NO_TELEMETRY: '1',
  CV_COMPRESS: 'none',
};
fs.mkdirSync(env.HOME, { recursive: true });

const report = { checks: [], tools: {} };
function check(name, ok, detail = '') {
  report.checks.push({ name, ok, detail });
}
// Where this server keeps its own long-standing answer over the one
// JSON-RPC or MCP suggests (clients rely on it): shown, not counted as a
// failure.
function kept(name, ok, detail) {
  report.checks.push({ name, ok, detail, kept: !ok });
}

// A raw session: lines in, lines out, for what the SDK will not send.
function rawSession() {
  const child = spawn(cvn, ['mcp', root], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  const waiting = new Map();
  const lines = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    let value;
    try { value = JSON.parse(line); } catch { return; }
    if (value && value.id !== undefined && waiting.has(value.id)) {
      waiting.get(value.id)(value);
      waiting.delete(value.id);
    }
  });
  return {
    lines,
    send(value) { child.stdin.write(JSON.stringify(value) + '\n'); },
    ask(value, ms = 20000) {
      return new Promise((resolve) => {
        const timer = setTimeout(() => { waiting.delete(value.id); resolve(null); }, ms);
        waiting.set(value.id, (answer) => { clearTimeout(timer); resolve(answer); });
        child.stdin.write(JSON.stringify(value) + '\n');
      });
    },
    close() {
      child.stdin.end();
      return new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    },
  };
}

function valueOfType(property, name) {
  const type = Array.isArray(property.type) ? property.type[0] : property.type;
  if (Array.isArray(property.enum) && property.enum.length > 0) return property.enum[0];
  switch (type) {
    case 'integer': return 1;
    case 'number': return 0.5;
    case 'boolean': return false;
    case 'array': return [];
    case 'object': return {};
    default:
      if (/file|path/.test(name)) return 'src/a.py';
      if (name === 'cmd') return 'true';
      if (name === 'code') return 'return 1;';
      if (name === 'line') return '5';
      return 'f';
  }
}

async function main() {
  // 1. Versions sent by hand, then the SDK's own.
  const raw = rawSession();
  const versions = [...new Set([LATEST_PROTOCOL_VERSION, ...SUPPORTED_PROTOCOL_VERSIONS, '2099-01-01'])];
  let id = 1;
  for (const version of versions) {
    const answer = await raw.ask({ jsonrpc: '2.0', id: id++, method: 'initialize',
      params: { protocolVersion: version, capabilities: {}, clientInfo: { name: 'trial', version: '1' } } });
    const given = answer && answer.result && answer.result.protocolVersion;
    check(`initialize ${version}: answered with a version the SDK supports`,
      SUPPORTED_PROTOCOL_VERSIONS.includes(given), `answered ${given}`);
  }
  raw.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  const unknown = await raw.ask({ jsonrpc: '2.0', id: id++, method: 'no/such/method', params: {} });
  check('unknown method answered -32601', unknown && unknown.error && unknown.error.code === -32601,
    JSON.stringify(unknown && unknown.error));
  const noName = await raw.ask({ jsonrpc: '2.0', id: id++, method: 'tools/call', params: { arguments: {} } });
  kept('tools/call without a name answered -32602 (JSON-RPC invalid params)',
    noName && noName.error && noName.error.code === -32602, JSON.stringify(noName && noName.error));
  const badName = await raw.ask({ jsonrpc: '2.0', id: id++, method: 'tools/call', params: { name: 7 } });
  kept('tools/call with a non-text name answered -32602',
    badName && badName.error && badName.error.code === -32602, JSON.stringify(badName && badName.error));
  const unknownArgument = await raw.ask({ jsonrpc: '2.0', id: id++, method: 'tools/call',
    params: { name: 'code_callers', arguments: { name: 'f', file_path: 'src/a.py' } } }, 60000);
  check('an unknown argument is a tool error (isError) naming it',
    unknownArgument && unknownArgument.result && unknownArgument.result.isError === true &&
      /file_path/.test(unknownArgument.result.content[0].text),
    JSON.stringify(unknownArgument && (unknownArgument.result || unknownArgument.error)));
  const rawEnd = await raw.close();
  check('server ends with status 0 at the end of input', rawEnd.code === 0, JSON.stringify(rawEnd));

  // 2-6 through the SDK.
  const transportErrors = [];
  const transport = new StdioClientTransport({ command: cvn, args: ['mcp', root], env, stderr: 'ignore' });
  const client = new Client({ name: 'cvn-trial', version: '1.0.0' });
  client.onerror = (error) => transportErrors.push(String(error));
  await client.connect(transport);
  check('SDK connect (initialize + initialized)', true, JSON.stringify(client.getServerVersion()));
  await client.ping();
  check('ping', true);

  const { tools } = await client.listTools();
  check('tools/list passes the SDK result schema', Array.isArray(tools), `${tools.length} tools`);
  const ajv = new Ajv({ strict: false });
  const badSchemas = [];
  for (const tool of tools) {
    try {
      ajv.compile(tool.inputSchema);
      if (tool.inputSchema.type !== 'object') badSchemas.push(`${tool.name}: type is not object`);
    } catch (error) {
      badSchemas.push(`${tool.name}: ${error.message}`);
    }
  }
  check('every inputSchema compiles as JSON Schema (Ajv)', badSchemas.length === 0, badSchemas.join('; '));

  for (const tool of flags.includes('--no-tools') ? [] : tools) {
    if (SKIPPED.has(tool.name)) {
      report.tools[tool.name] = { outcome: 'skipped', detail: SKIPPED.get(tool.name) };
      continue;
    }
    const schema = tool.inputSchema || {};
    const args = {};
    for (const name of schema.required || []) args[name] = valueOfType((schema.properties || {})[name] || {}, name);
    const started = Date.now();
    try {
      const result = await client.callTool({ name: tool.name, arguments: args }, undefined, { timeout: 150000 });
      const text = (result.content || []).map((item) => item.text || '').join('\n');
      report.tools[tool.name] = { outcome: result.isError ? 'tool error' : 'answer', ms: Date.now() - started,
        detail: text.slice(0, 160) };
    } catch (error) {
      report.tools[tool.name] = { outcome: error instanceof McpError ? `error ${error.code}` : 'client failure',
        ms: Date.now() - started, detail: String(error.message).slice(0, 200) };
    }
  }
  const failures = Object.entries(report.tools).filter(([, r]) => r.outcome === 'client failure');
  check('every tool answered (a result or a JSON-RPC error, no client failure)', failures.length === 0,
    failures.map(([name, r]) => `${name}: ${r.detail}`).join('; '));
  const refusedRequired = Object.entries(report.tools).filter(([, r]) => /Unknown argument|Invalid '/.test(r.detail));
  check('no call with only its required arguments is refused by the argument check', refusedRequired.length === 0,
    refusedRequired.map(([name, r]) => `${name}: ${r.detail}`).join('; '));
  await client.ping();
  check('server still answers after every tool was called', true);

  // 5. Cancellation: the SDK sends notifications/cancelled on abort; an
  // answer that still came would reach onerror as one to an unknown id.
  const before = transportErrors.length;
  const controller = new AbortController();
  const slow = client.callTool({ name: 'code_exec', arguments: { cmd: 'sleep 6' } }, undefined,
    { signal: controller.signal, timeout: 60000 });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  controller.abort('trial cancels');
  let aborted = false;
  try { await slow; } catch { aborted = true; }
  const next = await client.callTool({ name: 'code_search', arguments: { query: 'f' } });
  // Past the end of the sleep, so an answer the server still sent is seen.
  await new Promise((resolve) => setTimeout(resolve, 8000));
  const late = transportErrors.slice(before);
  check('a cancelled call gets no answer; the next is answered',
    aborted && Array.isArray(next.content) && late.length === 0, late.join('; '));

  // 6. Progress: optional in MCP; reported, not required.
  let progress = 0;
  await client.callTool({ name: 'code_overview', arguments: {} }, undefined, { onprogress: () => { progress += 1; } });
  report.progressNotifications = progress;

  await client.close();
  check('no transport errors over the whole session', transportErrors.length === 0, transportErrors.join('; '));
}

main().then(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
  if (flags.includes('--json')) {
    console.log(JSON.stringify(report, null, 1));
  } else {
    for (const c of report.checks)
      console.log(`${c.ok ? 'ok  ' : c.kept ? 'kept' : 'FAIL'} ${c.name}${c.detail ? ` — ${c.detail}` : ''}`);
    const counts = {};
    for (const r of Object.values(report.tools)) counts[r.outcome] = (counts[r.outcome] || 0) + 1;
    console.log(`tools: ${JSON.stringify(counts)}; progress notifications: ${report.progressNotifications}`);
    for (const [name, r] of Object.entries(report.tools))
      if (r.outcome !== 'answer') console.log(`  ${name}: ${r.outcome} — ${r.detail.replace(/\n/g, ' ')}`);
  }
  process.exit(report.checks.every((c) => c.ok || c.kept) ? 0 : 1);
}, (error) => {
  console.error(`trial failed: ${error && error.stack ? error.stack : error}`);
  process.exit(1);
});

// Runs a list of tool calls against the built server through the official
// MCP TypeScript SDK's Client (StdioClientTransport spawns `cvn mcp`), and
// prints what the client received for each, in order, as one JSON array:
// {"content": [...]} for a result, {"error": {"code", "message"}} for an
// error answer. Anything else (a stray line, a malformed answer, a
// transport fault) ends the script with status 1.
//
// Usage: node sdk_calls.mjs <npm folder> <cvn binary> <project root> <calls.json> [mcp options...]
// calls.json holds [{"name": ..., "arguments": {...}}, ...]. The server's
// environment is the caller's.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [npmFolder, cvn, root, callsFile, ...mcpOptions] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(npmFolder), 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { McpError } = require('@modelcontextprotocol/sdk/types.js');

const calls = JSON.parse(readFileSync(callsFile, 'utf8'));
const transportErrors = [];
const transport = new StdioClientTransport({
  command: cvn,
  args: ['mcp', root, ...mcpOptions],
  env: { ...process.env, CV_NO_DAEMON: '1', CV_NO_SUPERVISE: '1', CVN_NO_TELEMETRY: '1' },
  stderr: 'ignore',
});
const client = new Client({ name: 'cvn-sdk-calls', version: '1.0.0' });
client.onerror = (error) => transportErrors.push(String(error));

async function main() {
  await client.connect(transport);
  const seen = [];
  for (const call of calls) {
    try {
      // Long searches on real trees may take a while on a loaded machine.
      const result = await client.callTool(call, undefined, { timeout: 300000 });
      seen.push({ content: result.content });
    } catch (error) {
      if (!(error instanceof McpError)) throw error;
      seen.push({ error: { code: error.code, message: error.message } });
    }
  }
  await client.close();
  if (transportErrors.length > 0) throw new Error(`transport errors: ${transportErrors.join('; ')}`);
  console.log(JSON.stringify(seen));
}

main().catch(async (error) => {
  console.error(`MCP client failed: ${error && error.stack ? error.stack : error}`);
  try {
    await client.close();
  } catch {}
  process.exit(1);
});

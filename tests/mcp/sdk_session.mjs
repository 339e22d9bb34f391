// One session of the official MCP TypeScript SDK's Client with the built
// server: StdioClientTransport spawns `cvn mcp <root> [options]` with the
// caller's environment (no daemon, no supervisor, no telemetry) and the
// client connects. Transport faults are collected for the caller to check.
// `runClient` runs a script's body with such a session and ends the
// process with status 1 on any failure, closing the session first.
import { createRequire } from 'node:module';
import path from 'node:path';

export async function openSession(npmFolder, cvn, root, options = []) {
  const require = createRequire(path.join(path.resolve(npmFolder), 'package.json'));
  const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
  const { McpError } = require('@modelcontextprotocol/sdk/types.js');
  const transportErrors = [];
  const transport = new StdioClientTransport({
    command: cvn,
    args: ['mcp', root, ...options],
    env: { ...process.env, CV_NO_DAEMON: '1', CV_NO_SUPERVISE: '1', CVN_NO_TELEMETRY: '1' },
    stderr: 'ignore',
  });
  const client = new Client({ name: 'cvn-sdk-check', version: '1.0.0' });
  client.onerror = (error) => transportErrors.push(String(error));
  await client.connect(transport);
  return { client, McpError, transportErrors };
}

export function runClient(npmFolder, cvn, root, options, body) {
  let session = null;
  (async () => {
    session = await openSession(npmFolder, cvn, root, options);
    await body(session);
  })().catch(async (error) => {
    console.error(`MCP client failed: ${error && error.stack ? error.stack : error}`);
    try {
      if (session) await session.client.close();
    } catch {}
    process.exit(1);
  });
}

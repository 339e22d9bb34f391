// Runs a list of tool calls against the built server through the official
// MCP TypeScript SDK's Client (StdioClientTransport spawns `cvn mcp`), and
// prints what the client received for each, in order, as one JSON array:
// {"content": [...]} for a result, {"error": {"code", "message"}} for an
// error answer. Anything else (a stray line, a malformed answer, a
// transport fault) ends the script with status 1.
//
// Usage: node sdk_calls.mjs <npm folder> <cvn binary> <project root> <calls.json> [mcp options...]
// calls.json holds [{"name": ..., "arguments": {...}}, ...]. The server's
// environment is the caller's. A call with "until": <text> is made again,
// a tenth of a second apart for up to two minutes, until its first text
// starts with that text: what a server fills in the background after it
// starts (the structure cache its watcher loads) is observable only in
// its answers. The last answer is the one printed.
import { readFileSync } from 'node:fs';
import { runClient } from './sdk_session.mjs';

const [npmFolder, cvn, root, callsFile, ...mcpOptions] = process.argv.slice(2);
const calls = JSON.parse(readFileSync(callsFile, 'utf8'));
runClient(npmFolder, cvn, root, mcpOptions, async ({ client, McpError, transportErrors }) => {
  const seen = [];
  for (const { until, ...call } of calls) {
    const deadline = Date.now() + 120000;
    for (;;) {
      let answer;
      try {
        // Long searches on real trees may take a while on a loaded machine.
        const result = await client.callTool(call, undefined, { timeout: 300000 });
        answer = { content: result.content };
      } catch (error) {
        if (!(error instanceof McpError)) throw error;
        answer = { error: { code: error.code, message: error.message } };
      }
      const text = answer.content?.[0]?.text;
      if (until === undefined || (typeof text === 'string' && text.startsWith(until)) || Date.now() > deadline) {
        seen.push(answer);
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  await client.close();
  if (transportErrors.length > 0) throw new Error(`transport errors: ${transportErrors.join('; ')}`);
  console.log(JSON.stringify(seen));
});

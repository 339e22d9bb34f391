// An independent MCP client against the built server: the official
// TypeScript SDK's Client over its StdioClientTransport spawns `cvn mcp`,
// initializes, lists the tools, calls a tool, runs a script, reads the
// declarations resource, meets two error answers (an unknown tool and a
// tool not built yet), and closes. The server's CV_COMPRESS is the caller's. Any protocol
// error (a stray line on standard output, a malformed answer, a failed
// request) ends the script with status 1.
// On success it prints one line of JSON with what it saw.
//
// Usage: node sdk_client.mjs <npm folder> <cvn binary> <project root>
import { runClient } from './sdk_session.mjs';

const [npmFolder, cvn, root] = process.argv.slice(2);
runClient(npmFolder, cvn, root, [], async ({ client, McpError, transportErrors }) => {
  const { tools } = await client.listTools();
  const call = await client.callTool({ name: 'code_overview', arguments: {} });
  const script = await client.callTool({
    name: 'cvn_run',
    arguments: { code: "return { sum: 1 + 1, found: cvn.search('overview') };" },
  });
  const resource = await client.readResource({ uri: 'corvane://types/api.d.ts' });
  let unknownTool = null;
  try {
    await client.callTool({ name: 'no_such_tool', arguments: {} });
  } catch (error) {
    if (!(error instanceof McpError)) throw error;
    unknownTool = { code: error.code, message: error.message };
  }
  let notBuilt = null;
  try {
    await client.callTool({ name: 'deliberation_status', arguments: {} });
  } catch (error) {
    if (!(error instanceof McpError)) throw error;
    notBuilt = { code: error.code, message: error.message };
  }
  await client.close();
  if (transportErrors.length > 0) throw new Error(`transport errors: ${transportErrors.join('; ')}`);
  console.log(JSON.stringify({
    server: client.getServerVersion(),
    tools: tools.length,
    names: tools.map((tool) => tool.name),
    call: call.content,
    script: script.content,
    resourceStart: resource.contents[0].text.split('\n')[0],
    unknownTool,
    notBuilt,
  }));
});

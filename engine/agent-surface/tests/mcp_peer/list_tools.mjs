// Lists a running server's tools with the official TypeScript SDK client and
// prints one JSON line: whether it answered, the tool count and their names.
// The server's URL and token come from the environment (never the command line).
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = new URL(process.env.VELKOR_MCP_URL);
const token = process.env.VELKOR_MCP_TOKEN;
const report = { listed: false };
try {
  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: 'velkor-tool-list', version: '1.0.0' });
  await client.connect(transport);
  report.serverInfo = client.getServerVersion() ?? null;
  const listed = await client.listTools();
  report.listed = true;
  report.toolCount = listed.tools.length;
  report.names = listed.tools.map((t) => t.name);
  await transport.terminateSession();
  await client.close();
} catch (e) {
  report.error = String(e?.message ?? e);
}
console.log(JSON.stringify(report));

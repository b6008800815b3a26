// Drives the engine's MCP server with the official TypeScript SDK client and
// prints one JSON report line for the test that started it. The server's URL
// and token come from the environment (never the command line).
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const url = new URL(process.env.VELKOR_MCP_URL);
const token = process.env.VELKOR_MCP_TOKEN;

const transport = new StreamableHTTPClientTransport(url, {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: 'velkor-peer', version: '1.0.0' });
const errors = [];
client.onerror = (e) => errors.push(String(e?.message ?? e));

const text = (result) => result.content?.[0]?.text ?? null;
const report = {};

await client.connect(transport);
report.protocolVersion = transport.protocolVersion ?? null;
report.sessionId = transport.sessionId ?? null;
report.serverInfo = client.getServerVersion() ?? null;
report.capabilities = client.getServerCapabilities() ?? null;
report.instructions = client.getInstructions() ?? null;

const listed = await client.listTools();
report.toolCount = listed.tools.length;
report.nextCursor = listed.nextCursor ?? null;
report.readOnly = listed.tools.filter((t) => t.annotations?.readOnlyHint === true).map((t) => t.name);
report.destructive = listed.tools
  .filter((t) => t.annotations?.destructiveHint === true)
  .map((t) => t.name);
report.objectSchemas = listed.tools.every((t) => t.inputSchema?.type === 'object');

const caps = await client.callTool({ name: 'studio_capabilities', arguments: {} });
report.read = {
  isError: caps.isError ?? false,
  textMatchesStructured:
    JSON.stringify(JSON.parse(text(caps))) === JSON.stringify(caps.structuredContent),
};

const added = await client.callTool({
  name: 'studio_track_add',
  arguments: { trackId: 'peer-track', name: 'From the peer' },
});
report.add = { isError: added.isError ?? false, text: text(added) };

const removed = await client.callTool({
  name: 'studio_track_remove',
  arguments: { trackId: 'peer-track' },
});
report.remove = { isError: removed.isError ?? false, text: text(removed) };

try {
  await client.callTool({ name: 'studio_no_such_tool', arguments: {} });
  report.unknown = { thrown: false };
} catch (e) {
  report.unknown = {
    thrown: true,
    mcpError: e instanceof McpError,
    code: e.code ?? null,
    data: e.data ?? null,
  };
}

// Every listed tool once, with no arguments: each answers a tool result
// (most of them a refusal of the empty arguments), none a protocol error.
report.calledEvery = { answered: 0, protocolErrors: [] };
for (const tool of listed.tools) {
  try {
    const r = await client.callTool({ name: tool.name, arguments: {} });
    if (Array.isArray(r.content)) report.calledEvery.answered += 1;
  } catch (e) {
    report.calledEvery.protocolErrors.push(`${tool.name}: ${e.message}`);
  }
}

await transport.terminateSession();
report.terminated = transport.sessionId === undefined;
await client.close();
report.errors = errors;
console.log(JSON.stringify(report));

// Checks the input schema of every tool in a tools/list result with ajv's
// JSON Schema draft 2020-12 validator in strict mode (unknown keywords,
// required names without a property and misplaced keywords are errors), and
// that each is an object schema, as MCP clients expect.
// Prints one line "N schemas checked, M invalid", then "name: problem" per
// invalid schema; exits 1 when any is invalid.
//
// Usage: node validate_schemas.mjs <npm folder> <tools/list result file>
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [npmFolder, listFile] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(npmFolder), 'package.json'));
const Ajv2020 = require('ajv/dist/2020').default;

const { tools } = JSON.parse(readFileSync(listFile, 'utf8'));
const invalid = [];
for (const tool of tools) {
  // A validator of its own per schema, so no schema sees another's state.
  const ajv = new Ajv2020({ strict: true, allowUnionTypes: true });
  const schema = tool.inputSchema;
  let problem = null;
  if (!ajv.validateSchema(schema)) {
    problem = ajv.errorsText(ajv.errors);
  } else if (schema.type !== 'object') {
    problem = 'the input schema is not of type "object"';
  } else {
    try {
      ajv.compile(schema);
    } catch (error) {
      problem = error.message;
    }
  }
  if (problem) invalid.push(`${tool.name}: ${problem}`);
}
console.log(`${tools.length} schemas checked, ${invalid.length} invalid`);
for (const line of invalid) console.log(line);
process.exit(invalid.length === 0 ? 0 : 1);

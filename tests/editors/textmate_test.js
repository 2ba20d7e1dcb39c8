// The TextMate grammar on a sample: vscode-textmate with the oniguruma
// engine (the tokeniser editors use) reads editors/textmate, tokenises
// tests/editors/sample.vnw line by line, and each word that expected.json
// names must carry the scope given there (an empty one: only source.vorlan).
//     node textmate_test.js <source folder>
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = path.resolve(process.argv[2]);
const here = path.join(root, 'tests', 'editors');
const grammarFile = path.join(root, 'editors', 'textmate', 'vorlan.tmLanguage.json');

async function main() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scope) => scope === 'source.vorlan'
      ? textmate.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile) : null,
  });
  const grammar = await registry.loadGrammar('source.vorlan');
  const lines = fs.readFileSync(path.join(here, 'sample.vnw'), 'utf8').split('\n');
  const tokens = [];
  let stack = textmate.INITIAL;
  for (const line of lines) {
    const result = grammar.tokenizeLine(line, stack);
    tokens.push(result.tokens);
    stack = result.ruleStack;
  }
  const cases = JSON.parse(fs.readFileSync(path.join(here, 'expected.json'), 'utf8')).cases;
  let failed = 0;
  for (const [line, text, , scope] of cases) {
    const at = lines[line - 1].indexOf(text);
    const token = tokens[line - 1].find((t) => t.startIndex <= at && at < t.endIndex);
    const scopes = token ? token.scopes : [];
    const ok = scope === '' ? scopes.length === 1 && scopes[0] === 'source.vorlan' : scopes.includes(scope);
    if (at < 0 || !ok) {
      console.log(`line ${line}, ${JSON.stringify(text)}: scopes ${JSON.stringify(scopes)}, expected ${JSON.stringify(scope)}`);
      failed++;
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => { console.log(error.stack); process.exitCode = 1; });

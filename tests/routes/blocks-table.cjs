// The table of block programs of one page, made by the page's own generator
// in Node (Blockly headless): one row per block type of the page's toolbox,
// then the rows of a lesson file. Prints the rows as JSON:
//   [{name, code, errors, expect}]
// Usage: node blocks-table.cjs [--before <script>]... [--project <json>]
//            <generator file> [<lesson rows module>]
// --before loads a page script ahead of the generator (vex-catalog.js …),
// --project is the document the page's configure(project, robot) gets.
// The lesson module is a function of the block builders (see b below) giving
// rows {name, blocks: [<Blockly JSON top block>...], expect}; its `types`
// (a map of suffix → block type) names the page's blocks for the builders
// where the page's own names do not end so ("_screen_text" → "spike_print"),
// and its `meanings` (block type → expect) what the toolbox rows mean.
// A page without a screen block shows a value by setting a variable to it.
// KV_NPM_DIR names the npm folder that holds blockly and jsdom.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const npm = process.env.KV_NPM_DIR || '';
const Blockly = require(path.join(npm, 'blockly'));
const pages = path.join(__dirname, '../../resources/blocks');
globalThis.Blockly = Blockly;
const load = (file) => vm.runInThisContext(fs.readFileSync(file, 'utf8'), {filename: file});
const args = process.argv.slice(2);
const before = [];
let project = null;
while (args.length && args[0].startsWith('--')) {
  const option = args.shift();
  const value = args.shift();
  if (option === '--before') before.push(value);
  else if (option === '--project') project = JSON.parse(value);
  else throw new Error('unknown option ' + option);
}
load(path.join(pages, 'code-blocks.js'));
for (const file of before) load(path.resolve(file));
load(path.resolve(args[0]));
const language = globalThis.KelvarisLanguage;
if (project && language.configure) language.configure(project, {});
const lesson = args[1] ? require(path.resolve(args[1])) : null;
const types = (lesson && lesson.types) || {};

// The block types of the toolbox, in its order; the variables category
// brings Blockly's variable blocks.
function toolboxItems(node, out) {
  if (node.kind === 'block') out.push(node);
  if (node.custom === 'VARIABLE') {
    for (const type of ['variables_set', 'math_change', 'variables_get']) out.push({kind: 'block', type: type});
  }
  for (const child of node.contents || []) toolboxItems(child, out);
  return out;
}

// A value for an empty input of a checked type.
function filler(check, type) {
  const types = Array.isArray(check) ? check : check ? [check] : [];
  // A loop's condition is false: the row ends.
  if (types.includes('Boolean')) return b.bool(type !== 'controls_whileUntil');
  if (types.includes('String')) return {type: 'text', fields: {TEXT: 'A'}};
  return {type: 'math_number', fields: {NUM: 1}};
}

// The toolbox item as a block with all its value inputs filled.
function complete(item, variable) {
  const block = {type: item.type, fields: Object.assign({}, item.fields || {}), inputs: {}};
  const probe = new Blockly.Workspace();
  const b = probe.newBlock(item.type);
  for (const input of b.inputList) {
    if (input.type !== Blockly.inputs.inputTypes.VALUE) continue;
    const given = item.inputs && item.inputs[input.name];
    const value = given ? (given.block || given.shadow) : filler(input.connection.getCheck(), item.type);
    block.inputs[input.name] = {block: JSON.parse(JSON.stringify(value))};
  }
  for (const field of ['VAR']) {
    if (b.getField(field)) block.fields[field] = {id: variable, name: variable};
  }
  if (item.type === 'math_change' && !block.inputs.DELTA) block.inputs.DELTA = {block: filler('Number')};
  probe.dispose();
  return {block: block, output: !!b.outputConnection, check: b.outputConnection && b.outputConnection.getCheck()};
}

// The page's block whose type ends with `suffix` ("_screen_text" …).
function pageType(suffix) {
  if (types[suffix]) return types[suffix];
  const item = toolboxItems(language.toolbox, []).find((i) => i.type.endsWith(suffix));
  if (!item) throw new Error('the toolbox has no block *' + suffix);
  return item.type;
}

// The value of the block's drop-down option labelled `label` ("B" → "OUT_B").
function option(type, field, label) {
  const probe = new Blockly.Workspace();
  const options = probe.newBlock(type).getField(field).getOptions();
  probe.dispose();
  const found = options.find((o) => o[0] === label);
  if (!found) throw new Error(type + ' has no ' + field + ' ' + label);
  return found[1];
}

function chain(blocks) {
  for (let i = blocks.length - 1; i > 0; --i) blocks[i - 1].next = {block: blocks[i]};
  return blocks[0];
}

const input = (value) => ({block: value});
const hasScreen = () => !!types._screen_text || toolboxItems(language.toolbox, []).some((i) => i.type.endsWith('_screen_text'));
const variable = (name) => ({id: name, name: name});
// The builders of lesson programs (see blocks-lesson.cjs).
const b = {
  start: (task, body) => Object.assign({type: 'tv_start', fields: {TASK: task}, x: 20, y: 20 + 300 * (task - 1)},
                                       body.length ? {next: {block: chain(body)}} : {}),
  num: (v) => ({type: 'math_number', fields: {NUM: v}}),
  text: (v) => ({type: 'text', fields: {TEXT: v}}),
  bool: (v) => ({type: 'logic_boolean', fields: {BOOL: v ? 'TRUE' : 'FALSE'}}),
  get: (name) => ({type: 'variables_get', fields: {VAR: variable(name)}}),
  set: (name, value) => ({type: 'variables_set', fields: {VAR: variable(name)}, inputs: {VALUE: input(value)}}),
  change: (name, delta) => ({type: 'math_change', fields: {VAR: variable(name)}, inputs: {DELTA: input(delta)}}),
  arith: (op, a, c) => ({type: 'math_arithmetic', fields: {OP: op}, inputs: {A: input(a), B: input(c)}}),
  compare: (op, a, c) => ({type: 'logic_compare', fields: {OP: op}, inputs: {A: input(a), B: input(c)}}),
  ifElse: (condition, then, otherwise) => Object.assign(
    {type: 'controls_if', extraState: otherwise ? {hasElse: true} : undefined,
     inputs: Object.assign({IF0: input(condition), DO0: input(chain(then))}, otherwise ? {ELSE: input(chain(otherwise))} : {})}),
  screen: (value) => (hasScreen() ? {type: pageType('_screen_text'), fields: {LINE: 1}, inputs: {TEXT: input(value)}}
                                   : b.set('shown', value)),
  screenAt: (line, value) => ({type: pageType('_screen_text'), fields: {LINE: line}, inputs: {TEXT: input(value)}}),
  until: (condition, body) => ({type: 'controls_whileUntil', fields: {MODE: 'UNTIL'},
                                inputs: Object.assign({BOOL: input(condition)}, body.length ? {DO: input(chain(body))} : {})}),
  logic: (op, a, c) => ({type: 'logic_operation', fields: {OP: op}, inputs: {A: input(a), B: input(c)}}),
  not: (a) => ({type: 'logic_negate', inputs: {BOOL: input(a)}}),
  wait: (ms) => ({type: pageType('_wait_ms'), inputs: {MS: input(ms)}}),
  repeat: (times, body) => ({type: pageType('_repeat'), inputs: Object.assign({TIMES: input(times)},
                                                                              body.length ? {DO: input(chain(body))} : {})}),
  motorDegrees: (port, power, degrees) => {
    const type = pageType('_motor_degrees');
    return {type: type, fields: {PORT: option(type, 'PORT', port)}, inputs: {POWER: input(power), DEGREES: input(degrees)}};
  },
  encoder: (port) => {
    const type = pageType('_encoder');
    return {type: type, fields: {PORT: option(type, 'PORT', port)}};
  },
};
const start = b.start;
const screen = b.screen;

function toolboxRows() {
  const rows = [];
  const seen = new Set();
  for (const item of toolboxItems(language.toolbox, [])) {
    if (seen.has(item.type) || item.type === 'tv_start') continue;
    seen.add(item.type);
    const {block, output, check} = complete(item, 'x');
    const types = Array.isArray(check) ? check : check ? [check] : [];
    let body;
    if (!output) body = [block];
    else if (types.includes('Boolean')) body = [b.ifElse(block, [screen(b.text('A'))])];
    else body = [screen(block)];
    // A variable block reads a variable set first.
    if (item.type === 'variables_get' || item.type === 'math_change') body.unshift(b.set('x', b.num(1)));
    if (item.type === 'math_change') body.push(screen(b.get('x')));
    rows.push({name: item.type, blocks: [start(1, body)], block: item.type});
  }
  return rows;
}

function generate(row) {
  const workspace = new Blockly.Workspace();
  for (const block of row.blocks) Blockly.serialization.blocks.append(block, workspace);
  const generated = language.generate(workspace);
  workspace.dispose();
  return {name: row.name, block: row.block || '', code: generated.code, errors: generated.errors,
          expect: row.expect || null};
}

const rows = toolboxRows();
if (lesson) {
  // What the toolbox rows mean, by block type.
  for (const row of rows) row.expect = (lesson.meanings || {})[row.block] || null;
  rows.push(...lesson(b));
}
process.stdout.write(JSON.stringify(rows.map(generate), null, 1));

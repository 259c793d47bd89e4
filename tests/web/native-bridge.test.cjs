// native-bridge.js in a jsdom window: the page side of the studio's bridge.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {JSDOM} = require(path.join(process.env.KV_NPM_DIR || '', 'jsdom'));

const source = fs.readFileSync(path.join(__dirname, '../../resources/blocks/native-bridge.js'), 'utf8');

// A page at an address with `query`, its native object, the posted messages
// and a scripted editor.
function page(query = '?kelvarisSession=s-1', withChannel = true) {
  const dom = new JSDOM('<!doctype html><body></body>', {url: 'file:///blocks/index.html' + query, runScripts: 'outside-only'});
  const win = dom.window;
  const posted = [];
  if (withChannel) {
    win.qt = {webChannelTransport: {}};
    win.QWebChannel = function (transport, ready) {
      ready({objects: {kelvarisBridge: {postMessage: (text) => posted.push(JSON.parse(text))}}});
    };
  }
  win.eval(source);
  const editor = {
    loaded: null, doc: {format: 'kelvaris-blocks'}, text: '', errs: [], listeners: [], actions: [], themes: [],
    load(project, robot) { if (project && project.broken) throw new Error('плохой документ'); this.loaded = {project, robot}; this.doc = project; },
    project() { return this.doc; },
    code() { return this.text; },
    errors() { return this.errs; },
    onChange(cb) { this.listeners.push(cb); },
    edit(doc, text) { this.doc = doc; this.text = text; for (const l of this.listeners) l(); },
    action(name) { this.actions.push(name); },
    theme(dark, blue) { this.themes.push([dark, blue]); },
  };
  return {win, native: win.KelvarisNative, posted, editor};
}

test('ready after the channel connects, with the session of the address', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  assert.deepStrictEqual(posted, [{documentSession: 's-1', type: 'ready'}]);
});

test('no channel: nothing posted, messages wait for a later connect', () => {
  const {win, native, posted, editor} = page('?kelvarisSession=x', false);
  native.start(editor);
  native.fail('сбой', false);
  assert.deepStrictEqual(posted, []);
  const sent = [];
  native.connect(function (t, ready) { ready({objects: {kelvarisBridge: {postMessage: (s) => sent.push(JSON.parse(s))}}}); }, {});
  assert.deepStrictEqual(sent.map((m) => m.type), ['error', 'ready']);
  assert.ok(win);
});

test('initialize loads, answers initialized and an initial change with the revision', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  posted.length = 0;
  editor.text = 'int main() {}';
  native.receive({type: 'initialize', project: {format: 'kelvaris-blocks', controller: 'EV3'}, robot: {controller: 'EV3'},
                  dark: false, blue: true, revision: '7'});
  assert.deepStrictEqual(editor.loaded.robot, {controller: 'EV3'});
  assert.deepStrictEqual(editor.themes, [[false, true]]);
  assert.deepStrictEqual(posted[0], {documentSession: 's-1', type: 'initialized', revision: '7'});
  assert.deepStrictEqual(posted[1], {documentSession: 's-1', type: 'change', revision: '7', initial: true,
                                     project: {format: 'kelvaris-blocks', controller: 'EV3'}, code: 'int main() {}', errors: []});
});

test('edits before initialize are not reported; after it they are changes', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  editor.edit({a: 1}, 'x');
  assert.strictEqual(posted.filter((m) => m.type === 'change').length, 0);
  native.receive({type: 'initialize', project: {a: 0}, revision: '2'});
  posted.length = 0;
  editor.edit({a: 2}, 'y');
  assert.deepStrictEqual(posted, [{documentSession: 's-1', type: 'change', revision: '2', project: {a: 2}, code: 'y', errors: []}]);
});

test('flush answers state with the request id as given', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  native.receive({type: 'initialize', project: {}, revision: '3'});
  posted.length = 0;
  native.receive({type: 'flush', requestId: '12'});
  assert.strictEqual(posted.length, 1);
  assert.strictEqual(posted[0].type, 'state');
  assert.strictEqual(posted[0].requestId, '12');
  assert.strictEqual(posted[0].revision, '3');
});

test('program actions post their type; other actions go to the editor', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  native.receive({type: 'initialize', project: {}, revision: '1'});
  posted.length = 0;
  for (const action of ['compile', 'upload', 'open2d', 'run2d', 'exampleMove'])
    native.receive({type: 'action', action});
  assert.deepStrictEqual(posted.map((m) => m.type), ['compile', 'upload', 'open2d', 'run2d']);
  assert.deepStrictEqual(editor.actions, ['exampleMove']);
});

test('a document the editor cannot load is a fatal error', () => {
  const {native, posted, editor} = page();
  native.start(editor);
  posted.length = 0;
  native.receive({type: 'initialize', project: {broken: true}, revision: '1'});
  assert.deepStrictEqual(posted, [{documentSession: 's-1', type: 'error', message: 'плохой документ', fatal: true}]);
});

test('a page without a session posts an empty one; junk messages are ignored', () => {
  const {native, posted, editor} = page('');
  native.start(editor);
  for (const junk of [null, 5, 'x', [], {type: 'nothing'}]) native.receive(junk);
  assert.deepStrictEqual(posted, [{documentSession: '', type: 'ready'}]);
});

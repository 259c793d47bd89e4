// The flowchart page's logic in a jsdom window: subprograms in the generated
// program, the check of imported subprogram files, the menu state it reports,
// and the translations the pages read.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {JSDOM} = require(path.join(process.env.KV_NPM_DIR || '', 'jsdom'));

const blocks = path.join(__dirname, '../../resources/blocks');
const i18n = path.join(__dirname, '../../resources/i18n');
const read = (folder, name) => fs.readFileSync(path.join(folder, name), 'utf8');
// Values of the page's window as plain values of this one.
const plain = (value) => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

// The flowchart page at an address with `query`, started on `doc`; the
// messages it posted and its editor.
async function page(doc, query = '?kelvarisSession=s', catalog = null) {
  const dom = new JSDOM('<!doctype html><body></body>', {url: 'file:///blocks/diagram.html' + query, runScripts: 'outside-only'});
  const win = dom.window;
  const posted = [];
  win.qt = {webChannelTransport: {}};
  win.QWebChannel = function (transport, ready) {
    ready({objects: {kelvarisBridge: {postMessage: (text) => posted.push(JSON.parse(text))}}});
  };
  if (catalog) win.KelvarisLanguageFiles = catalog;
  for (const [folder, name] of [[i18n, 'web.js'], [blocks, 'ui-icons.js'], [blocks, 'native-bridge.js'],
                                [blocks, 'diagram-editor.js']])
    win.eval(read(folder, name));
  await new Promise((resolve) => (win.kelvarisDiagram ? resolve() : win.document.addEventListener('DOMContentLoaded', resolve)));
  win.KelvarisNative.receive({type: 'initialize', project: doc, revision: '4'});
  return {win, posted, d: win.kelvarisDiagram, menu: () => posted.filter((m) => m.type === 'diagram-menu').pop().state};
}

function chart(controller, extra = {}) {
  const platform = controller === 'EV3' || controller === 'SPIKE' ? 'ev3' : /^IQ/.test(controller) ? 'vex' : 'quelta';
  return Object.assign({
    format: 'kelvaris-diagram', version: 1, controller: controller, platform: platform,
    language: controller === 'EV3' || /^IQ/.test(controller) ? 'cpp' : 'python',
    main: {nodes: [{id: 'start', kind: 'start', x: 96, y: 120, fields: {}}, {id: 'end', kind: 'end', x: 240, y: 120, fields: {}}],
           edges: [{id: 'entry', from: 'start', to: 'end', output: 'next'}]},
    functions: [],
  }, extra);
}

// A subprogram of a chain of nodes [kind, fields] between start and end.
function fn(id, name, chain) {
  const nodes = [{id: 'start', kind: 'start', x: 0, y: 0, fields: {}}];
  const edges = [];
  let last = 'start';
  chain.forEach(([kind, fields], i) => {
    nodes.push({id: 'n' + i, kind: kind, x: 0, y: 80 * (i + 1), fields: fields});
    edges.push({id: 'e' + i, from: last, to: 'n' + i, output: 'next'});
    last = 'n' + i;
  });
  nodes.push({id: 'end', kind: 'end', x: 0, y: 900, fields: {}});
  edges.push({id: 'e-end', from: last, to: 'end', output: 'next'});
  return {id: id, name: name, nodes: nodes, edges: edges};
}

function mainCalling(doc, ...ids) {
  const called = fn('main', 'main', ids.map((id) => ['call', {function: id}]));
  return Object.assign({}, doc, {main: {nodes: called.nodes, edges: called.edges}});
}

const generate = (() => {
  const dom = new JSDOM('', {runScripts: 'outside-only'});
  dom.window.eval(read(blocks, 'diagram-editor.js'));
  return dom.window.KelvarisDiagram;
})();

const subprogramCases = [
  {name: 'EV3: a call writes the subprogram where it stands',
   doc: mainCalling(chart('EV3', {functions: [fn('go', 'Вперёд', [['motor', {port: 'B', power: 40}], ['wait', {ms: 300}]])]}), 'go', 'go'),
   code: ['    SetMotorPower(B, 40);\n    Wait(300);\n    SetMotorPower(B, 40);\n    Wait(300);\n'], errors: []},
  {name: 'T2: the forms of the brand builder, nested calls',
   doc: mainCalling(chart('T2', {functions: [fn('a', 'A', [['call', {function: 'b'}], ['wait', {ms: 500}]]),
                                              fn('b', 'B', [['motor', {port: '2', power: 30}]])]}), 'a'),
   code: ['quelta.motor(2, 30)\ntime.sleep(0.5)\n'], errors: []},
  {name: 'a call of itself is an error, not an endless program',
   doc: mainCalling(chart('EV3', {functions: [fn('r', 'Кольцо', [['wait', {ms: 1}], ['call', {function: 'r'}]])]}), 'r'),
   code: ['Wait(1);'], errors: ['Подпрограмма «Кольцо» вызывает сама себя.']},
  {name: 'a call with no subprogram chosen',
   doc: mainCalling(chart('SPIKE', {spikeProfile: 'lego-prime'}), ''),
   code: [], errors: ['В блоке «Подпрограмма» не выбрана подпрограмма.']},
  {name: 'doubling calls stop at the size limit',
   doc: mainCalling(chart('EV3', {functions: Array.from({length: 16}, (_, i) => fn('f' + i, 'F' + i, i === 15
     ? [['wait', {ms: 1}]] : [['call', {function: 'f' + (i + 1)}], ['call', {function: 'f' + (i + 1)}]]))}), 'f0'),
   code: [], errors: ['Программа блок-схемы слишком велика.']},
];
for (const c of subprogramCases) {
  test('generate: ' + c.name, () => {
    const result = generate.generate(c.doc);
    for (const line of c.code) assert.ok(result.code.includes(line), result.code);
    if (!c.code.length) assert.strictEqual(result.code, '');
    assert.deepStrictEqual([...new Set(result.errors)], c.errors);
  });
}

const good = () => ({format: 'kelvaris-diagram-subprogram', version: 1, name: 'Пауза', platform: 'ev3', tasks: [],
                     functions: [fn('p', 'Пауза', [['wait', {ms: 200}], ['call', {function: 'q'}]]), fn('q', 'Гудок', [['beep', {}]])]});
const readCases = [
  {name: 'a file of ours', change: () => {}, error: null},
  {name: 'an unknown block kind', change: (s) => { s.functions[1].nodes[1].kind = 'laser'; },
   error: 'Подпрограмма не добавлена: неизвестный блок «laser».'},
  {name: 'a kind named like an object member', change: (s) => { s.functions[1].nodes[1].kind = 'constructor'; },
   error: 'Подпрограмма не добавлена: неизвестный блок «constructor».'},
  {name: 'two subprograms with one id', change: (s) => { s.functions[1].id = 'p'; }, error: 'format'},
  {name: 'two nodes with one id', change: (s) => { s.functions[0].nodes[2].id = 'n0'; }, error: 'format'},
  {name: 'an edge to a node that is not there', change: (s) => { s.functions[0].edges[0].to = 'gone'; }, error: 'format'},
  {name: 'an edge of another output', change: (s) => { s.functions[0].edges[0].output = 'else'; }, error: 'format'},
  {name: 'an empty name', change: (s) => { s.functions[0].name = '  '; }, error: 'format'},
  {name: 'no start', change: (s) => { s.functions[0].nodes[0].kind = 'wait'; }, error: 'format'},
  {name: 'functions not a list', change: (s) => { s.functions = {}; }, error: 'format'},
  {name: 'more than 64 subprograms', change: (s) => { for (let i = 0; i < 64; ++i) s.functions.push(fn('x' + i, 'X', [])); },
   error: 'format'},
];
for (const c of readCases) {
  test('readSubprogram: ' + c.name, () => {
    const sub = good();
    c.change(sub);
    const result = generate.readSubprogram(sub);
    if (c.error === null) {
      assert.strictEqual(result.error, undefined);
      assert.deepStrictEqual(plain(result.functions.map((f) => f.name)), ['Пауза', 'Гудок']);
      assert.deepStrictEqual(plain(Object.keys(result.functions[0].nodes[1])), ['id', 'kind', 'x', 'y', 'fields']);
    } else {
      assert.strictEqual(result.error, c.error === 'format' ? 'Подпрограмма не добавлена: неверный формат файла.' : c.error);
    }
  });
}

test('import: clashing names get a number, ids are new, calls follow them; one undo step', async () => {
  const {d, menu} = await page(chart('EV3', {functions: [fn('p', 'Пауза', [])]}));
  assert.strictEqual(menu().hasSubprograms, true);
  assert.strictEqual(d.importSubprogram(good()), true);
  const functions = d.project().functions;
  assert.deepStrictEqual(plain(functions.map((f) => f.name)), ['Пауза', 'Пауза (2)', 'Гудок']);
  assert.notStrictEqual(functions[1].id, 'p');
  const call = functions[1].nodes.find((n) => n.kind === 'call');
  assert.strictEqual(call.fields.function, functions[2].id);
  assert.strictEqual(d.view().note, 'Подпрограмма «Пауза (2)» добавлена.');
  assert.deepStrictEqual([menu().undo, menu().redo], [true, false]);
  d.action('undo');
  assert.deepStrictEqual(plain(d.project().functions.map((f) => f.name)), ['Пауза']);
  assert.deepStrictEqual([menu().undo, menu().redo], [false, true]);
});

test('a refused import adds nothing and leaves no undo step', async () => {
  const {d, menu} = await page(chart('EV3'));
  const sub = good();
  sub.functions[0].nodes[1].kind = 'laser';
  assert.strictEqual(d.importSubprogram(sub), false);
  assert.deepStrictEqual(plain(d.project().functions), []);
  assert.strictEqual(menu().undo, false);
});

test('the menu state: seven flags, view switches toggle and are reported', async () => {
  const {d, menu, posted} = await page(chart('EV3'));
  assert.deepStrictEqual(plain(Object.keys(menu())), ['showGrid', 'snapToGrid', 'showLabels', 'toggleCode', 'undo', 'redo', 'hasSubprograms']);
  for (const key of ['showGrid', 'snapToGrid', 'showLabels', 'toggleCode']) {
    d.action(key);
    assert.strictEqual(menu()[key], true, key);
  }
  d.action('showGrid');
  assert.strictEqual(menu().showGrid, false);
  assert.ok(posted.every((m) => m.type !== 'diagram-menu' || m.revision === '4'));
});

test('file entries are "file" requests with the document', async () => {
  const {d, posted} = await page(chart('EV3'));
  for (const action of ['new', 'exampleRegulator', 'exampleMove', 'exportCpp', 'exportPython']) {
    d.action(action);
    const last = posted[posted.length - 1];
    assert.deepStrictEqual([last.type, last.action, last.revision, last.project.format], ['file', action, '4', 'kelvaris-diagram']);
  }
});

test('saving hands over the shown subprogram with those it calls', async () => {
  const doc = chart('EV3', {functions: [fn('a', 'A', [['call', {function: 'b'}]]), fn('b', 'B', []), fn('c', 'C', [])]});
  const {d, posted} = await page(doc);
  d.action('saveSubprogramLibrary');
  assert.strictEqual(posted[posted.length - 1].subprogram.name, 'A');
  d.show('c');
  d.action('saveSubprogramFile');
  const last = posted[posted.length - 1];
  assert.deepStrictEqual([last.type, last.action, last.revision], ['diagram-subprogram-file', 'saveSubprogramFile', '4']);
  assert.deepStrictEqual(plain(last.subprogram.functions.map((f) => f.id)), ['c']);
  assert.deepStrictEqual([last.subprogram.format, last.subprogram.version, last.subprogram.platform],
                         ['kelvaris-diagram-subprogram', 1, 'ev3']);
});

test('a reply of another revision is dropped', async () => {
  const {d, win} = await page(chart('EV3'));
  win.KelvarisNative.receive({type: 'diagram-subprogram-import', revision: '3', subprogram: good()});
  assert.deepStrictEqual(plain(d.project().functions), []);
  win.KelvarisNative.receive({type: 'diagram-subprogram-status', revision: '4', text: '<b>готово</b>'});
  assert.strictEqual(win.document.getElementById('status').textContent, '<b>готово</b>');
  assert.strictEqual(win.document.querySelector('#status b'), null);
});

// The note answers the pupil's own request even when the document was loaded
// anew since (a new revision); a status of no request of this page and of
// another revision stays out, and each request is answered once.
test('the status of a request reaches the pupil across revisions', async () => {
  const doc = chart('EV3', {functions: [fn('a', 'A', [])]});
  const {d, win, posted} = await page(doc);
  const status = () => win.document.getElementById('status').textContent;
  d.action('saveSubprogramLibrary');
  const request = posted[posted.length - 1].request;
  assert.ok(request);
  win.KelvarisNative.receive({type: 'initialize', project: doc, revision: '5'});
  win.KelvarisNative.receive({type: 'diagram-subprogram-status', revision: '3', text: 'чужое'});
  assert.notStrictEqual(d.view().note, 'чужое');
  win.KelvarisNative.receive({type: 'diagram-subprogram-status', revision: '4', request: request, text: 'Подпрограмма сохранена.'});
  assert.strictEqual(d.view().note, 'Подпрограмма сохранена.');
  assert.strictEqual(status(), 'Подпрограмма сохранена.');
  win.KelvarisNative.receive({type: 'diagram-subprogram-status', revision: '4', request: request, text: 'снова'});
  assert.strictEqual(d.view().note, 'Подпрограмма сохранена.');
  d.action('loadSubprogramFile');
  assert.notStrictEqual(posted[posted.length - 1].request, request);
});

const catalog = {en: {language: 'en', messages: {'Мотор': 'Motor', 'Порт': 'Port', 'Собрать': 'Build', 'Ждать': '<i>Wait</i>'}}};
const translationCases = [
  {name: 'Russian: the source texts', query: '?kelvarisSession=s', palette: ['Мотор', 'Ждать'], build: 'Собрать', port: 'Порт'},
  {name: 'English: entries as text, missing ones in Russian', query: '?kelvarisSession=s&kelvarisLanguage=en',
   palette: ['Motor', '<i>Wait</i>'], build: 'Build', port: 'Port'},
  {name: 'a language without a file: Russian', query: '?kelvarisSession=s&kelvarisLanguage=de', palette: ['Мотор', 'Ждать'],
   build: 'Собрать', port: 'Порт'},
];
for (const c of translationCases) {
  test('page texts: ' + c.name, async () => {
    const {win, d} = await page(chart('EV3'), c.query, catalog);
    const doc = win.document;
    const labels = [...doc.querySelectorAll('#palette button span')].map((s) => s.textContent);
    assert.deepStrictEqual(labels.slice(0, 3), [c.palette[0], 'Стоп', c.palette[1]]);
    assert.strictEqual(doc.querySelector('#palette i'), null);
    assert.strictEqual(doc.querySelector('#compile span').textContent, c.build);
    d.add('motor');
    assert.strictEqual(doc.querySelector('#properties label span').textContent, c.port);
  });
}

test('web.js: outer white space kept, inner runs made one blank', () => {
  const dom = new JSDOM('', {url: 'file:///blocks/x.html?kelvarisLanguage=en', runScripts: 'outside-only'});
  dom.window.KelvarisLanguageFiles = {en: {language: 'en', messages: {'Две строки': 'Two lines', 'Шаг %1 из %2': 'Step %1 of %2'}}};
  dom.window.eval(read(i18n, 'web.js'));
  const {t, format, missing} = dom.window.KelvarisI18n;
  assert.strictEqual(t('  Две строки\n'), '  Two lines\n');
  assert.strictEqual(t('Две\n   строки'), 'Two lines');
  assert.strictEqual(format('Шаг %1 из %2', 2, 5), 'Step 2 of 5');
  assert.strictEqual(t('Нет такого'), 'Нет такого');
  assert.deepStrictEqual(plain(missing()), ['Нет такого']);
});

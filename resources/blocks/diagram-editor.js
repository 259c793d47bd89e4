// Our flowchart editor: the nodes and edges of a "kelvaris-diagram" document
// drawn in SVG, with a palette, dragging, a field panel, subprograms
// ("functions" of the document, run by "call" nodes), an undo history, the
// view switches of the studio's menu, and the program of the chain from
// "start" along "next" edges ("body" edges for the inside of a repeat) in C++
// or Python for the document's controller. Subprograms are written out at
// each call, so every builder of the studio reads the same forms.
(function (root) {
  'use strict';
  const SVG = 'http://www.w3.org/2000/svg';
  const t = (text) => (root.KelvarisI18n ? root.KelvarisI18n.t(text) : String(text));
  const format = (text, ...args) => t(text).replace(/%(\d)/g, (all, n) => (n >= 1 && n <= args.length ? String(args[n - 1]) : all));

  const kinds = {
    motor: {title: 'Мотор', help: 'Включает мотор порта с мощностью в процентах.', fields: {port: 'A', power: 50}},
    stop: {title: 'Стоп', icon: 'stop', help: 'Останавливает мотор порта.', fields: {port: 'A'}},
    wait: {title: 'Ждать', help: 'Ждёт заданное время в миллисекундах.', fields: {ms: 1000}},
    beep: {title: 'Звук', help: 'Играет тон заданной частоты.', fields: {freq: 440, ms: 200}},
    print: {title: 'Текст', help: 'Выводит текст на экран робота.', fields: {text: 'Привет'}},
    repeat: {title: 'Цикл', help: 'Повторяет блоки внутри заданное число раз.', fields: {times: 4}},
    call: {title: 'Подпрограмма', help: 'Выполняет выбранную подпрограмму.', fields: {function: ''}},
  };
  const fieldLabels = {
    port: 'Порт', power: 'Мощность, %', ms: 'Время, мс', freq: 'Частота, Гц', text: 'Текст', times: 'Сколько раз',
    function: 'Подпрограмма',
  };
  // Kinds come from documents and files: only own entries count.
  const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);
  const kindOf = (kind) => (typeof kind === 'string' && own(kinds, kind) ? kinds[kind] : null);
  const GRID = 20;
  const LIMITS = {functions: 64, nodes: 5000, bytes: 2097152, lines: 20000, depth: 16};

  const number = (v) => (Number.isFinite(Number(v)) ? String(Number(v)) : '0');
  const string = (v) => JSON.stringify(String(v === undefined ? '' : v));
  const letter = (v) => (/^[A-F]$/.test(String(v)) ? String(v) : 'A');
  const digit = (v) => (/^[1-9][0-9]?$/.test(String(v)) ? String(v) : '1');
  // A tone as the VEX brain's nearest note: [octave, note of the octave, ms]
  // (note 57 is 440 Hz, 12 to the octave).
  const note = (f) => {
    const hz = Number(f.freq) > 0 ? Number(f.freq) : 440;
    const n = Math.min(119, Math.max(0, Math.round(57 + 12 * Math.log2(hz / 440))));
    return [Math.floor(n / 12), n % 12, Math.max(0, Math.round(Number(number(f.ms))))].join(', ');
  };

  // What each controller family writes for a node; repeat gives [head, tail]
  // and, where the loop needs one, the first line of its body.
  const families = {
    ev3: {
      python: false,
      head: () => '#include "ev3.h"\n#include "blocks_runtime.h"\n\nint main()\n{\n', tail: () => '    return 0;\n}\n',
      motor: (f) => `SetMotorPower(${letter(f.port)}, ${number(f.power)});`, stop: (f) => `StopMotor(${letter(f.port)});`,
      wait: (f) => `Wait(${number(f.ms)});`, beep: (f) => `PlayTone(${number(f.freq)}, ${number(f.ms)});`,
      print: (f) => `ScreenText(0, 0, ${string(f.text)});`,
      repeat: (f, n) => [`for (kv_ForRange kv_range${n}(0, ${number(f.times)}, 1); Visual::advance(kv_range${n}); ) {`, '}',
        `int kv_count${n} = Visual::value(kv_range${n});`],
    },
    vex: {
      python: false, devices: true,
      head: (ports) => '#include "vex.h"\n\nusing namespace vex;\n\nbrain Brain;\n' +
        ports.map((p) => `motor motor${p} = motor(PORT${p});\n`).join('') + '\nint main()\n{\n',
      tail: () => '    return 0;\n}\n',
      motor: (f) => `motor${digit(f.port)}.spin(forward, ${number(f.power)}, percent);`,
      stop: (f) => `motor${digit(f.port)}.stop();`, wait: (f) => `wait(${number(f.ms)}, msec);`,
      beep: (f) => `Brain.playNote(${note(f)});`, print: (f) => `Brain.Screen.print(${string(f.text)});`,
      repeat: (f, n) => [`for (int kv_count${n} = 0; kv_count${n} < ${number(f.times)}; ++kv_count${n}) {`, '}'],
    },
    vexPython: {
      python: true, devices: true,
      head: (ports) => 'import vex\nfrom vex import *\n\nbrain = Brain()\n' +
        ports.map((p) => `motor${p} = Motor(Ports.PORT${p})\n`).join('') + '\n',
      tail: () => '',
      motor: (f) => `motor${digit(f.port)}.spin(FORWARD, ${number(f.power)}, PERCENT)`,
      stop: (f) => `motor${digit(f.port)}.stop()`, wait: (f) => `wait(${number(f.ms)}, MSEC)`,
      beep: (f) => `brain.play_note(${note(f)})`, print: (f) => `brain.screen.print(${string(f.text)})`,
      repeat: (f, n) => [`for kv_count${n} in range(${number(f.times)}):`, ''],
    },
    spike: {
      python: true,
      head: () => 'import motor\nimport time\nfrom hub import light_matrix, port, sound\n\n', tail: () => '',
      motor: (f) => `motor.run(port.${letter(f.port)}, ${number(f.power)})`, stop: (f) => `motor.stop(port.${letter(f.port)})`,
      wait: (f) => `time.sleep_ms(${number(f.ms)})`, beep: (f) => `sound.beep(${number(f.freq)}, ${number(f.ms)})`,
      print: (f) => `light_matrix.write(${string(f.text)})`,
      repeat: (f, n) => [`for kv_count${n} in range(${number(f.times)}):`, ''],
    },
    quelta: {
      python: true,
      head: () => 'import display\nimport time\nimport quelta\n\n', tail: () => '',
      motor: (f) => `quelta.motor(${digit(f.port)}, ${number(f.power)})`, stop: (f) => `quelta.motor(${digit(f.port)}, 0)`,
      wait: (f) => `time.sleep(${number(Number(f.ms) / 1000)})`,
      beep: (f) => `quelta.beep(${number(f.freq)}, ${number(f.ms)})`, print: (f) => `display.print(0, ${string(f.text)})`,
      // The forms the brand builder turns into C for the native controllers.
      repeat: (f) => [`for _ in range(${number(f.times)}):`, ''],
    },
  };
  const familyOf = (controller, codeLanguage) =>
    controller === 'EV3' ? 'ev3' : controller === 'SPIKE' ? 'spike'
      : /^IQ[12]$/.test(controller) ? (codeLanguage === 'python' ? 'vexPython' : 'vex') : 'quelta';

  const functionList = (doc) => (Array.isArray(doc.functions) ? doc.functions : [])
    .filter((f) => f && typeof f === 'object' && typeof f.id === 'string');

  // The program of a document: {code, errors}.
  function generate(doc) {
    const family = families[familyOf(doc.controller, doc.codeLanguage)];
    const functions = new Map(functionList(doc).map((f) => [f.id, f]));
    const errors = [];
    const ports = new Set();
    let loops = 0;
    let lines = 0;
    let tooLong = false;

    // The lines of one graph from its start, at the given depth; `calls` is
    // the chain of subprograms that led here.
    const emit = (graph, depth, calls) => {
      const nodes = new Map((Array.isArray(graph.nodes) ? graph.nodes : []).map((n) => [n.id, n]));
      const edges = Array.isArray(graph.edges) ? graph.edges : [];
      const target = (id, output) => {
        const edge = edges.find((e) => e.from === id && (e.output || 'next') === output);
        return edge ? nodes.get(edge.to) : undefined;
      };
      const seen = new Set();
      const chain = (node, level) => {
        let text = '';
        const indent = '    '.repeat(level);
        for (; node && node.kind !== 'end' && !tooLong; node = target(node.id, 'next')) {
          if (seen.has(node.id)) {
            errors.push(t('Блок-схема замкнута в кольцо.'));
            break;
          }
          seen.add(node.id);
          const f = Object.assign({}, (kindOf(node.kind) || {}).fields, node.fields || {});
          if (node.kind === 'start') continue;
          if (node.kind === 'repeat') {
            // An optional first line opens the body (the EV3 loop's counter).
            const [open, close, first] = family.repeat(f, ++loops);
            const body = (first ? indent + '    ' + first + '\n' : '') + chain(target(node.id, 'body'), level + 1);
            text += indent + open + '\n' + (body || (family.python ? indent + '    pass\n' : '')) +
              (close ? indent + close + '\n' : '');
            continue;
          }
          if (node.kind === 'call') {
            const callee = functions.get(String(f.function));
            if (!callee) errors.push(t('В блоке «Подпрограмма» не выбрана подпрограмма.'));
            else if (calls.includes(callee.id)) errors.push(format('Подпрограмма «%1» вызывает сама себя.', callee.name));
            else if (calls.length >= LIMITS.depth) errors.push(t('Слишком глубокие вызовы подпрограмм.'));
            else text += emit(callee, level, calls.concat(callee.id));
            continue;
          }
          if (!kindOf(node.kind) || !own(family, node.kind)) {
            errors.push(format('Неизвестный блок «%1».', node.kind));
            continue;
          }
          if (family.devices && (node.kind === 'motor' || node.kind === 'stop')) ports.add(digit(f.port));
          text += indent + family[node.kind](f) + '\n';
          if (++lines > LIMITS.lines) {
            tooLong = true;
            errors.push(t('Программа блок-схемы слишком велика.'));
          }
        }
        return text;
      };
      const start = [...nodes.values()].find((n) => n.kind === 'start');
      if (!start) {
        errors.push(calls.length ? format('В подпрограмме «%1» нет блока «Начало».', graph.name)
                                 : t('В блок-схеме нет блока «Начало».'));
        return '';
      }
      return chain(start, depth);
    };

    const body = emit(doc.main || {}, family.python ? 0 : 1, []);
    if (!body.trim() || tooLong) return {code: '', errors: errors};
    return {code: family.head([...ports].sort()) + body + family.tail(), errors: errors};
  }

  // An outside subprogram file, checked before anything of it is used:
  // {functions} with fresh objects of known keys only, or {error}.
  function readSubprogram(subprogram) {
    const bad = {error: t('Подпрограмма не добавлена: неверный формат файла.')};
    if (!subprogram || typeof subprogram !== 'object' || !Array.isArray(subprogram.functions)) return bad;
    let size = 0;
    try {
      size = JSON.stringify(subprogram).length;
    } catch (e) {
      return bad;
    }
    const list = subprogram.functions;
    if (size > LIMITS.bytes || !list.length || list.length > LIMITS.functions) return bad;
    const ids = new Set();
    let count = 0;
    const functions = [];
    const idText = (v) => typeof v === 'string' && v.length > 0 && v.length <= 128;
    for (const fn of list) {
      if (!fn || typeof fn !== 'object' || !idText(fn.id) || ids.has(fn.id) || typeof fn.name !== 'string' ||
          !fn.name.trim() || fn.name.length > 200 || !Array.isArray(fn.nodes) || !Array.isArray(fn.edges)) return bad;
      ids.add(fn.id);
      count += fn.nodes.length;
      if (count > LIMITS.nodes) return bad;
      const nodeIds = new Set();
      const nodes = [];
      for (const node of fn.nodes) {
        if (!node || typeof node !== 'object' || !idText(node.id) || nodeIds.has(node.id)) return bad;
        if (typeof node.kind !== 'string' || !(node.kind === 'start' || node.kind === 'end' || kindOf(node.kind)))
          return {error: format('Подпрограмма не добавлена: неизвестный блок «%1».', String(node.kind))};
        nodeIds.add(node.id);
        const fields = {};
        const given = node.fields && typeof node.fields === 'object' ? node.fields : {};
        for (const key of Object.keys((kindOf(node.kind) || {}).fields || {})) {
          const value = given[key];
          if (typeof value === 'number' && Number.isFinite(value)) fields[key] = value;
          else if (typeof value === 'string' && value.length <= 1000) fields[key] = value;
          else fields[key] = kinds[node.kind].fields[key];
        }
        const at = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? Math.round(v) : fallback);
        nodes.push({id: node.id, kind: node.kind, x: at(node.x, 96), y: at(node.y, 120), fields: fields});
      }
      if (nodes.filter((n) => n.kind === 'start').length !== 1) return bad;
      const edges = [];
      for (const edge of fn.edges) {
        if (!edge || typeof edge !== 'object' || !nodeIds.has(edge.from) || !nodeIds.has(edge.to)) return bad;
        const output = edge.output === undefined ? 'next' : edge.output;
        if (output !== 'next' && output !== 'body') return bad;
        edges.push({id: idText(edge.id) ? edge.id : 'e-' + edges.length, from: edge.from, to: edge.to, output: output});
      }
      functions.push({id: fn.id, name: fn.name.trim(), nodes: nodes, edges: edges});
    }
    // Calls lead only to subprograms of the same file.
    for (const fn of functions)
      for (const node of fn.nodes)
        if (node.kind === 'call' && !ids.has(String(node.fields.function))) node.fields.function = '';
    return {functions: functions};
  }

  function startEditor(native) {
    const icons = root.KelvarisIcons;
    const icon = (name) => (icons ? icons.icon(name) : '');
    document.body.insertAdjacentHTML('afterbegin',
      '<div id="toolbar"><button id="compile" data-icon="compile"></button>' +
      '<button id="upload" data-icon="upload"></button><button id="run2d" data-icon="run2d"></button>' +
      '<select id="graphs"></select><button id="newSubprogram" data-icon="subprogram"></button>' +
      '<span id="status"></span></div><div id="palette"></div>' +
      '<div id="diagram"><svg id="canvas" width="100%" height="100%"></svg><div id="properties"></div>' +
      '<pre id="code" hidden></pre><div id="help" hidden></div></div>');
    const labels = {compile: 'Собрать', upload: 'Загрузить', run2d: '2D', newSubprogram: 'Новая подпрограмма'};
    for (const button of document.querySelectorAll('#toolbar button')) {
      button.insertAdjacentHTML('afterbegin', icon(button.dataset.icon));
      const label = document.createElement('span');
      label.textContent = t(labels[button.id]);
      button.appendChild(label);
      if (button.id !== 'newSubprogram') button.addEventListener('click', () => native.request(button.id));
    }
    const svg = document.getElementById('canvas');
    const panel = document.getElementById('properties');
    const codePane = document.getElementById('code');
    const helpPane = document.getElementById('help');
    const graphs = document.getElementById('graphs');
    const status = document.getElementById('status');
    let doc = {main: {nodes: [], edges: []}, functions: []};
    let current = 'main';
    let selected = null;
    let counter = 0;
    let busyText = '';
    let note = '';
    const view = {showGrid: false, snapToGrid: false, showLabels: false, toggleCode: false};
    let undoStack = [];
    let redoStack = [];
    const listeners = [];

    const graph = () => (current === 'main' ? doc.main : doc.functions.find((f) => f.id === current)) || doc.main;
    const freshId = (prefix) => prefix + '-' + Date.now().toString(36) + '-' + (++counter);
    const snapshot = () => JSON.stringify({main: doc.main, functions: doc.functions, current: current});
    const restore = (text) => {
      const held = JSON.parse(text);
      doc.main = held.main;
      doc.functions = held.functions;
      current = doc.functions.some((f) => f.id === held.current) ? held.current : 'main';
      selected = null;
    };
    const showStatus = () => { status.textContent = busyText || note; };
    const setNote = (text) => { note = text; showStatus(); };
    // The subprogram file requests the page sent and the studio has not answered.
    const requests = new Set();
    let lastRequest = 0;
    const askFor = () => {
      const id = String(++lastRequest);
      requests.add(id);
      return id;
    };
    const menu = () => { if (native.menu) native.menu(); };
    const changed = () => { draw(); for (const l of listeners) l(); };

    // One user edit: the state before it goes on the undo stack; an edit
    // that reports false changed nothing and leaves no step.
    function edit(change) {
      const before = snapshot();
      if (change() === false) return;
      undoStack.push(before);
      if (undoStack.length > 200) undoStack.shift();
      redoStack = [];
      changed();
    }
    function step(from, to) {
      if (!from.length) return;
      to.push(snapshot());
      restore(from.pop());
      changed();
    }

    // Puts a node at the end of the chain of the selected repeat's body, or before "end".
    function insert(kind) {
      if (!kindOf(kind)) return;
      edit(() => {
        const g = graph();
        const id = freshId(kind);
        const host = g.nodes.find((n) => n.id === selected && n.kind === 'repeat');
        let from = host ? host.id : (g.nodes.find((n) => n.kind === 'start') || {}).id;
        let output = host ? 'body' : 'next';
        for (;;) {
          const edge = g.edges.find((e) => e.from === from && (e.output || 'next') === output);
          const next = edge && g.nodes.find((n) => n.id === edge.to);
          if (!next || next.kind === 'end') break;
          from = next.id;
          output = 'next';
        }
        if (from === undefined) return false;
        const last = g.nodes.find((n) => n.id === from);
        const old = g.edges.find((e) => e.from === from && (e.output || 'next') === output);
        const fields = Object.assign({}, kinds[kind].fields);
        if (kind === 'call') fields.function = (doc.functions.find((f) => f.id !== current) || {}).id || '';
        g.nodes.push({id: id, kind: kind, x: (last ? last.x : 96) + (host ? 40 : 0), y: (last ? last.y : 120) + 80,
                      fields: fields});
        if (old) {
          g.edges.push({id: 'e-' + id, from: id, to: old.to, output: 'next'});
          old.to = id;
        } else {
          g.edges.push({id: 'e-' + id, from: from, to: id, output: output});
        }
        selected = id;
        return true;
      });
    }

    function remove(id) {
      const g = graph();
      const node = g.nodes.find((n) => n.id === id);
      if (!node || node.kind === 'start' || node.kind === 'end') return;
      edit(() => {
        const out = g.edges.find((e) => e.from === id && (e.output || 'next') === 'next');
        for (const e of g.edges) if (e.to === id && out) e.to = out.to;
        g.edges = g.edges.filter((e) => e.from !== id && e.to !== id);
        g.nodes = g.nodes.filter((n) => n.id !== id);
        selected = null;
      });
    }

    function setField(id, key, value) {
      const node = graph().nodes.find((n) => n.id === id);
      if (!node || !node.fields) return;
      const typed = typeof (kindOf(node.kind) || {fields: {}}).fields[key] === 'number' ? Number(value) : String(value);
      if (node.fields[key] === typed) return;
      edit(() => { node.fields[key] = typed; });
    }

    function moveNode(id, x, y) {
      const node = graph().nodes.find((n) => n.id === id);
      if (!node) return;
      const [nx, ny] = view.snapToGrid ? [Math.round(x / GRID) * GRID, Math.round(y / GRID) * GRID]
                                       : [Math.round(x), Math.round(y)];
      if (node.x === nx && node.y === ny) return;
      edit(() => { node.x = nx; node.y = ny; });
    }

    const uniqueName = (name) => {
      const names = new Set(doc.functions.map((f) => f.name));
      if (!names.has(name)) return name;
      for (let n = 2; ; ++n) if (!names.has(`${name} (${n})`)) return `${name} (${n})`;
    };

    function addSubprogram(name) {
      edit(() => {
        const id = freshId('fn');
        doc.functions.push({id: id, name: uniqueName(name || t('Подпрограмма') + ' ' + (doc.functions.length + 1)),
                            nodes: [{id: 'start', kind: 'start', x: 96, y: 120, fields: {}},
                                    {id: 'end', kind: 'end', x: 96, y: 280, fields: {}}],
                            edges: [{id: 'entry', from: 'start', to: 'end', output: 'next'}]});
        current = id;
        selected = null;
      });
    }

    function renameSubprogram(id, name) {
      const fn = doc.functions.find((f) => f.id === id);
      const wanted = String(name).trim();
      if (!fn || !wanted || wanted === fn.name) return;
      edit(() => { fn.name = uniqueName(wanted); });
    }

    function removeSubprogram(id) {
      if (!doc.functions.some((f) => f.id === id)) return;
      edit(() => {
        doc.functions = doc.functions.filter((f) => f.id !== id);
        for (const g of [doc.main, ...doc.functions])
          for (const n of g.nodes) if (n.kind === 'call' && n.fields && n.fields.function === id) n.fields.function = '';
        if (current === id) current = 'main';
        selected = null;
      });
    }

    function show(id) {
      const next = id === 'main' || doc.functions.some((f) => f.id === id) ? id : 'main';
      if (next === current) return;
      current = next;
      selected = null;
      draw();
    }

    // The subprogram to hand over: the one shown, else the one the selected
    // call runs, else the first; with every subprogram it calls.
    function packSubprogram() {
      const byId = new Map(doc.functions.map((f) => [f.id, f]));
      const selectedNode = graph().nodes.find((n) => n.id === selected);
      const rootFn = byId.get(current) ||
        (selectedNode && selectedNode.kind === 'call' && byId.get(selectedNode.fields.function)) || doc.functions[0];
      if (!rootFn) return null;
      const order = [];
      const visit = (fn) => {
        if (!fn || order.includes(fn)) return;
        order.push(fn);
        for (const n of fn.nodes) if (n.kind === 'call') visit(byId.get(n.fields && n.fields.function));
      };
      visit(rootFn);
      return {format: 'kelvaris-diagram-subprogram', version: 1, name: rootFn.name, platform: doc.platform,
              controller: doc.controller, functions: JSON.parse(JSON.stringify(order)), tasks: []};
    }

    function importSubprogram(subprogram) {
      const read = readSubprogram(subprogram);
      if (read.error) {
        setNote(read.error);
        return false;
      }
      edit(() => {
        const names = new Set(doc.functions.map((f) => f.name));
        const ids = new Map();
        for (const fn of read.functions) ids.set(fn.id, freshId('fn'));
        for (const fn of read.functions) {
          let name = fn.name;
          for (let n = 2; names.has(name); ++n) name = `${fn.name} (${n})`;
          names.add(name);
          fn.name = name;
          fn.id = ids.get(fn.id);
          for (const node of fn.nodes)
            if (node.kind === 'call') node.fields.function = ids.get(node.fields.function) || '';
          doc.functions.push(fn);
        }
        current = read.functions[0].id;
        selected = null;
      });
      setNote(format('Подпрограмма «%1» добавлена.', read.functions[0].name));
      return true;
    }

    function nodeLabel(n) {
      if (n.kind === 'start') return t('Начало');
      if (n.kind === 'end') return t('Конец');
      if (n.kind === 'call') {
        const fn = doc.functions.find((f) => f.id === (n.fields || {}).function);
        return fn ? fn.name : t('Подпрограмма');
      }
      return kindOf(n.kind) ? t(kindOf(n.kind).title) : String(n.kind);
    }
    function nodeParameters(n) {
      if (!n.fields || n.kind === 'call') return '';
      return Object.keys(n.fields).map((key) => {
        const value = String(n.fields[key]);
        return key === 'power' ? value + ' %' : key === 'ms' ? value + ' ' + t('мс') : key === 'freq'
          ? value + ' ' + t('Гц') : key === 'times' ? '× ' + value : value;
      }).join(' · ');
    }

    function draw() {
      svg.textContent = '';
      const g = graph();
      if (view.showGrid) {
        const defs = document.createElementNS(SVG, 'defs');
        const pattern = document.createElementNS(SVG, 'pattern');
        pattern.setAttribute('id', 'grid');
        pattern.setAttribute('width', GRID);
        pattern.setAttribute('height', GRID);
        pattern.setAttribute('patternUnits', 'userSpaceOnUse');
        const path = document.createElementNS(SVG, 'path');
        path.setAttribute('d', `M ${GRID} 0 L 0 0 0 ${GRID}`);
        path.setAttribute('class', 'grid-line');
        pattern.appendChild(path);
        defs.appendChild(pattern);
        svg.appendChild(defs);
        const back = document.createElementNS(SVG, 'rect');
        back.setAttribute('id', 'gridBackground');
        back.setAttribute('width', '100%');
        back.setAttribute('height', '100%');
        back.setAttribute('fill', 'url(#grid)');
        svg.appendChild(back);
      }
      const at = new Map(g.nodes.map((n) => [n.id, n]));
      for (const e of g.edges) {
        const a = at.get(e.from);
        const b = at.get(e.to);
        if (!a || !b) continue;
        const line = document.createElementNS(SVG, 'line');
        line.setAttribute('x1', a.x + 60); line.setAttribute('y1', a.y + 20);
        line.setAttribute('x2', b.x + 60); line.setAttribute('y2', b.y + 20);
        line.setAttribute('class', 'edge ' + (e.output || 'next'));
        svg.appendChild(line);
      }
      for (const n of g.nodes) {
        const group = document.createElementNS(SVG, 'g');
        group.setAttribute('class', 'node ' + n.kind + (n.id === selected ? ' selected' : ''));
        group.setAttribute('transform', `translate(${n.x},${n.y})`);
        group.dataset.id = n.id;
        const rect = document.createElementNS(SVG, 'rect');
        rect.setAttribute('width', 120); rect.setAttribute('height', 40); rect.setAttribute('rx', n.kind === 'start' || n.kind === 'end' ? 20 : 4);
        group.appendChild(rect);
        const parameters = view.showLabels ? nodeParameters(n) : '';
        const label = document.createElementNS(SVG, 'text');
        label.setAttribute('x', 60); label.setAttribute('y', parameters ? 17 : 25); label.setAttribute('text-anchor', 'middle');
        label.textContent = nodeLabel(n);
        group.appendChild(label);
        if (parameters) {
          const detail = document.createElementNS(SVG, 'text');
          detail.setAttribute('x', 60); detail.setAttribute('y', 33); detail.setAttribute('text-anchor', 'middle');
          detail.setAttribute('class', 'parameters');
          detail.textContent = parameters;
          group.appendChild(detail);
        }
        svg.appendChild(group);
      }
      drawGraphs();
      drawPalette();
      drawPanel();
      codePane.hidden = !view.toggleCode;
      if (view.toggleCode) {
        const program = generate(doc);
        codePane.textContent = program.code || program.errors.join('\n');
      }
    }

    function drawGraphs() {
      graphs.textContent = '';
      const main = document.createElement('option');
      main.value = 'main';
      main.textContent = t('Основная программа');
      graphs.appendChild(main);
      for (const fn of doc.functions) {
        const option = document.createElement('option');
        option.value = fn.id;
        option.textContent = fn.name;
        graphs.appendChild(option);
      }
      graphs.value = current;
    }
    graphs.addEventListener('change', () => show(graphs.value));
    document.getElementById('newSubprogram').addEventListener('click', () => addSubprogram());

    function drawPalette() {
      const holder = document.getElementById('palette');
      holder.textContent = '';
      for (const kind of Object.keys(kinds)) {
        if (kind === 'call' && !doc.functions.some((f) => f.id !== current)) continue;
        const button = document.createElement('button');
        button.className = 'palette';
        button.dataset.kind = kind;
        button.title = t(kinds[kind].help);
        button.insertAdjacentHTML('afterbegin', icon(kinds[kind].icon || kind));
        const label = document.createElement('span');
        label.textContent = t(kinds[kind].title);
        button.appendChild(label);
        button.addEventListener('click', () => insert(kind));
        holder.appendChild(button);
      }
    }

    function row(text, input) {
      const label = document.createElement('label');
      const caption = document.createElement('span');
      caption.textContent = text;
      label.appendChild(caption);
      label.appendChild(input);
      panel.appendChild(label);
    }
    function button(text, run) {
      const b = document.createElement('button');
      b.textContent = text;
      b.addEventListener('click', run);
      panel.appendChild(b);
    }

    function drawPanel() {
      panel.textContent = '';
      const node = graph().nodes.find((n) => n.id === selected);
      if (!node) {
        const fn = doc.functions.find((f) => f.id === current);
        if (!fn) return;
        const input = document.createElement('input');
        input.name = 'name';
        input.value = fn.name;
        input.addEventListener('change', () => renameSubprogram(fn.id, input.value));
        row(t('Название подпрограммы'), input);
        button(t('Удалить подпрограмму'), () => removeSubprogram(fn.id));
        return;
      }
      if (!node.fields) return;
      for (const key of Object.keys(node.fields)) {
        let input;
        if (key === 'function') {
          input = document.createElement('select');
          const none = document.createElement('option');
          none.value = '';
          none.textContent = t('(не выбрана)');
          input.appendChild(none);
          for (const fn of doc.functions) {
            if (fn.id === current) continue;
            const option = document.createElement('option');
            option.value = fn.id;
            option.textContent = fn.name;
            input.appendChild(option);
          }
        } else {
          input = document.createElement('input');
          if (typeof (kindOf(node.kind) || {fields: {}}).fields[key] === 'number') input.type = 'number';
        }
        input.name = key;
        input.value = node.fields[key];
        input.addEventListener('change', () => setField(node.id, key, input.value));
        row(own(fieldLabels, key) ? t(fieldLabels[key]) : key, input);
      }
      if (node.kind !== 'start' && node.kind !== 'end') button(t('Удалить'), () => remove(node.id));
    }

    function drawHelp() {
      helpPane.textContent = '';
      const title = document.createElement('h3');
      title.textContent = t('Команды блок-схемы');
      helpPane.appendChild(title);
      const list = document.createElement('dl');
      for (const kind of Object.keys(kinds)) {
        const term = document.createElement('dt');
        term.textContent = t(kinds[kind].title);
        const text = document.createElement('dd');
        text.textContent = t(kinds[kind].help);
        list.appendChild(term);
        list.appendChild(text);
      }
      helpPane.appendChild(list);
    }

    let drag = null;
    svg.addEventListener('pointerdown', (event) => {
      const group = event.target.closest('g.node');
      selected = group ? group.dataset.id : null;
      const node = group && graph().nodes.find((n) => n.id === selected);
      drag = node ? {node: node, x: event.clientX - node.x, y: event.clientY - node.y, from: [node.x, node.y]} : null;
      draw();
    });
    svg.addEventListener('pointermove', (event) => {
      if (!drag) return;
      drag.node.x = Math.round(event.clientX - drag.x);
      drag.node.y = Math.round(event.clientY - drag.y);
      draw();
    });
    svg.addEventListener('pointerup', () => {
      if (!drag) return;
      const {node, from} = drag;
      drag = null;
      const [x, y] = [node.x, node.y];
      [node.x, node.y] = from;
      moveNode(node.id, x, y);
    });
    document.addEventListener('keydown', (event) => {
      const typing = event.target.tagName === 'INPUT' || event.target.tagName === 'SELECT';
      if (typing) return;
      if (event.key === 'Delete' && selected) remove(selected);
      else if (event.ctrlKey && (event.key === 'z' || event.key === 'Z')) step(event.shiftKey ? redoStack : undoStack,
                                                                              event.shiftKey ? undoStack : redoStack);
      else if (event.ctrlKey && (event.key === 'y' || event.key === 'Y')) step(redoStack, undoStack);
    });

    const viewKeys = Object.keys(view);
    const fileActions = ['new', 'exampleRegulator', 'exampleMove', 'exportCpp', 'exportPython'];
    const editor = {
      load(project) {
        const next = JSON.parse(JSON.stringify(project || {}));
        if (!next.main || typeof next.main !== 'object') next.main = {};
        if (!Array.isArray(next.main.nodes)) next.main.nodes = [];
        if (!Array.isArray(next.main.edges)) next.main.edges = [];
        next.functions = functionList(next);
        for (const fn of next.functions) {
          if (!Array.isArray(fn.nodes)) fn.nodes = [];
          if (!Array.isArray(fn.edges)) fn.edges = [];
          if (typeof fn.name !== 'string') fn.name = String(fn.id);
        }
        doc = next;
        current = 'main';
        selected = null;
        undoStack = [];
        redoStack = [];
        draw();
      },
      project: () => JSON.parse(JSON.stringify(doc)),
      code: () => generate(doc).code,
      errors: () => generate(doc).errors,
      onChange(callback) { listeners.push(callback); },
      theme(dark) { document.body.classList.toggle('light', !dark); },
      busy(m) { busyText = m.busy ? String(m.text || '') : ''; showStatus(); },
      menuState: () => ({showGrid: view.showGrid, snapToGrid: view.snapToGrid, showLabels: view.showLabels,
                         toggleCode: view.toggleCode, undo: undoStack.length > 0, redo: redoStack.length > 0,
                         hasSubprograms: doc.functions.length > 0}),
      action(name) {
        if (viewKeys.includes(name)) {
          view[name] = !view[name];
          draw();
          menu();
        } else if (name === 'undo') {
          step(undoStack, redoStack);
        } else if (name === 'redo') {
          step(redoStack, undoStack);
        } else if (name === 'textHelp') {
          if (helpPane.hidden) drawHelp();
          helpPane.hidden = !helpPane.hidden;
        } else if (fileActions.includes(name)) {
          native.request('file', {action: name});
        } else if (name === 'saveSubprogramLibrary' || name === 'saveSubprogramFile') {
          const subprogram = packSubprogram();
          if (!subprogram) setNote(t('В блок-схеме нет подпрограмм.'));
          else native.post({type: 'diagram-subprogram-file', revision: native.revision(), action: name,
                            subprogram: subprogram, request: askFor()});
        } else if (name === 'loadSubprogramLibrary' || name === 'loadSubprogramFile') {
          native.post({type: 'diagram-subprogram-file', revision: native.revision(), action: name, subprogram: {},
                       request: askFor()});
        }
      },
      reply(message) {
        // The status of a request the pupil made reaches them even when the
        // document's revision moved since; an import goes into the same revision only.
        if (message.type === 'diagram-subprogram-status') {
          const request = String(message.request || '');
          if (requests.delete(request) || String(message.revision) === native.revision())
            setNote(String(message.text || ''));
          return;
        }
        if (String(message.revision) !== native.revision()) return;
        if (message.type === 'diagram-subprogram-import') importSubprogram(message.subprogram);
      },
      // Tests and scripts edit through the same steps as the user.
      add: insert,
      remove: remove,
      setField: setField,
      move: moveNode,
      select(id) { selected = id; draw(); },
      show: show,
      addSubprogram: addSubprogram,
      importSubprogram: importSubprogram,
      view: () => Object.assign({}, view, {help: !helpPane.hidden, current: current, note: note}),
    };
    root.kelvarisDiagram = editor;
    native.start(editor);
  }

  root.KelvarisDiagram = {generate: generate, readSubprogram: readSubprogram};
  if (typeof document !== 'undefined' && root.KelvarisNative) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => startEditor(root.KelvarisNative));
    else startEditor(root.KelvarisNative);
  }
})(typeof window !== 'undefined' ? window : globalThis);

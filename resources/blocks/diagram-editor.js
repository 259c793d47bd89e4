// Our flowchart editor: the nodes and edges of a "kelvaris-diagram" document
// drawn in SVG, with a palette, dragging, a field panel, and the program of
// the chain from "start" along "next" edges ("body" edges for the inside of
// a repeat) in C++ or Python for the document's controller.
(function (root) {
  'use strict';
  const SVG = 'http://www.w3.org/2000/svg';
  const kinds = {
    motor: {title: 'Мотор', fields: {port: 'A', power: 50}},
    stop: {title: 'Стоп', fields: {port: 'A'}},
    wait: {title: 'Ждать', fields: {ms: 1000}},
    beep: {title: 'Звук', fields: {freq: 440, ms: 200}},
    print: {title: 'Текст', fields: {text: 'Привет'}},
    repeat: {title: 'Повторить', fields: {times: 4}},
  };

  const number = (v) => (Number.isFinite(Number(v)) ? String(Number(v)) : '0');
  const string = (v) => JSON.stringify(String(v === undefined ? '' : v));
  const letter = (v) => (/^[A-F]$/.test(String(v)) ? String(v) : 'A');
  const digit = (v) => (/^[1-9][0-9]?$/.test(String(v)) ? String(v) : '1');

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
      beep: () => 'Brain.playSound(tada);', print: (f) => `Brain.Screen.print(${string(f.text)});`,
      repeat: (f, n) => [`for (int kv_count${n} = 0; kv_count${n} < ${number(f.times)}; ++kv_count${n}) {`, '}'],
    },
    vexPython: {
      python: true, devices: true,
      head: (ports) => 'import vex\nfrom vex import *\n\nbrain = Brain()\n' +
        ports.map((p) => `motor${p} = Motor(Ports.PORT${p})\n`).join('') + '\n',
      tail: () => '',
      motor: (f) => `motor${digit(f.port)}.spin(FORWARD, ${number(f.power)}, PERCENT)`,
      stop: (f) => `motor${digit(f.port)}.stop()`, wait: (f) => `wait(${number(f.ms)}, MSEC)`,
      beep: () => 'brain.play_sound(SoundType.TADA)', print: (f) => `brain.screen.print(${string(f.text)})`,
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
      head: () => 'import time\nimport quelta\n\n', tail: () => '',
      motor: (f) => `quelta.motor(${digit(f.port)}, ${number(f.power)})`, stop: (f) => `quelta.motor(${digit(f.port)}, 0)`,
      wait: (f) => `time.sleep(${number(Number(f.ms) / 1000)})`,
      beep: (f) => `quelta.beep(${number(f.freq)}, ${number(f.ms)})`, print: (f) => `print(${string(f.text)})`,
      // The forms the brand builder turns into C for the native controllers.
      repeat: (f) => [`for _ in range(${number(f.times)}):`, ''],
    },
  };
  const familyOf = (controller, codeLanguage) =>
    controller === 'EV3' ? 'ev3' : controller === 'SPIKE' ? 'spike'
      : /^IQ[12]$/.test(controller) ? (codeLanguage === 'python' ? 'vexPython' : 'vex') : 'quelta';

  // The program of a document: {code, errors}.
  function generate(doc) {
    const family = families[familyOf(doc.controller, doc.codeLanguage)];
    const graph = doc.main || {};
    const nodes = new Map((graph.nodes || []).map((n) => [n.id, n]));
    const edges = graph.edges || [];
    const target = (id, output) => {
      const edge = edges.find((e) => e.from === id && (e.output || 'next') === output);
      return edge ? nodes.get(edge.to) : undefined;
    };
    const start = [...nodes.values()].find((n) => n.kind === 'start');
    if (!start) return {code: '', errors: ['В блок-схеме нет блока «Начало».']};
    const errors = [];
    const ports = new Set();
    let loops = 0;
    const seen = new Set();
    const chain = (node, depth) => {
      let lines = '';
      const indent = '    '.repeat(depth);
      for (; node && node.kind !== 'end'; node = target(node.id, 'next')) {
        if (seen.has(node.id)) {
          errors.push('Блок-схема замкнута в кольцо.');
          break;
        }
        seen.add(node.id);
        const f = Object.assign({}, (kinds[node.kind] || {}).fields, node.fields || {});
        if (node.kind === 'start') continue;
        if (node.kind === 'repeat') {
          // An optional first line opens the body (the EV3 loop's counter).
          const [open, close, first] = family.repeat(f, ++loops);
          const body = (first ? indent + '    ' + first + '\n' : '') + chain(target(node.id, 'body'), depth + 1);
          lines += indent + open + '\n' + (body || (family.python ? indent + '    pass\n' : '')) +
            (close ? indent + close + '\n' : '');
          continue;
        }
        if (!family[node.kind]) {
          errors.push(`Неизвестный блок «${node.kind}».`);
          continue;
        }
        if (family.devices && (node.kind === 'motor' || node.kind === 'stop')) ports.add(digit(f.port));
        lines += indent + family[node.kind](f) + '\n';
      }
      return lines;
    };
    const body = chain(start, family.python ? 0 : 1);
    if (!body.trim()) return {code: '', errors: errors};
    return {code: family.head([...ports].sort()) + body + family.tail(), errors: errors};
  }

  function startEditor(native) {
    document.body.insertAdjacentHTML('afterbegin',
      '<div id="toolbar"><button id="compile" data-icon="compile">Собрать</button>' +
      '<button id="upload" data-icon="upload">Загрузить</button><button id="run2d" data-icon="run2d">2D</button>' +
      '<span id="palette"></span><span id="status"></span></div>' +
      '<div id="diagram"><svg id="canvas" width="100%" height="100%"></svg><div id="properties"></div></div>');
    for (const button of document.querySelectorAll('#toolbar button')) {
      if (root.KelvarisIcons) button.insertAdjacentHTML('afterbegin', root.KelvarisIcons.icon(button.dataset.icon));
      button.addEventListener('click', () => native.request(button.id));
    }
    const svg = document.getElementById('canvas');
    const panel = document.getElementById('properties');
    let doc = {main: {nodes: [], edges: []}};
    let selected = null;
    let counter = 0;
    const listeners = [];
    const changed = () => { draw(); for (const l of listeners) l(); };
    const graph = () => doc.main;

    // Puts a node at the end of the chain of the selected repeat's body, or before "end".
    function insert(kind) {
      const g = graph();
      const id = kind + '-' + Date.now().toString(36) + '-' + (++counter);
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
      if (from === undefined) return;
      const last = g.nodes.find((n) => n.id === from);
      const old = g.edges.find((e) => e.from === from && (e.output || 'next') === output);
      g.nodes.push({id: id, kind: kind, x: (last ? last.x : 96) + (host ? 40 : 0), y: (last ? last.y : 120) + 80,
                    fields: Object.assign({}, kinds[kind].fields)});
      if (old) {
        g.edges.push({id: 'e-' + id, from: id, to: old.to, output: 'next'});
        old.to = id;
      } else {
        g.edges.push({id: 'e-' + id, from: from, to: id, output: output});
      }
      selected = id;
      changed();
    }

    function remove(id) {
      const g = graph();
      const node = g.nodes.find((n) => n.id === id);
      if (!node || node.kind === 'start' || node.kind === 'end') return;
      const out = g.edges.find((e) => e.from === id && (e.output || 'next') === 'next');
      for (const e of g.edges) if (e.to === id && out) e.to = out.to;
      g.edges = g.edges.filter((e) => e.from !== id && e.to !== id);
      g.nodes = g.nodes.filter((n) => n.id !== id);
      selected = null;
      changed();
    }

    function draw() {
      svg.textContent = '';
      const g = graph();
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
        const label = document.createElementNS(SVG, 'text');
        label.setAttribute('x', 60); label.setAttribute('y', 25); label.setAttribute('text-anchor', 'middle');
        label.textContent = n.kind === 'start' ? 'Начало' : n.kind === 'end' ? 'Конец' : (kinds[n.kind] || {title: n.kind}).title;
        group.appendChild(rect);
        group.appendChild(label);
        svg.appendChild(group);
      }
      drawPanel();
    }

    function drawPanel() {
      panel.textContent = '';
      const node = graph().nodes.find((n) => n.id === selected);
      if (!node || !node.fields) return;
      for (const key of Object.keys(node.fields)) {
        const row = document.createElement('label');
        row.textContent = key + ' ';
        const input = document.createElement('input');
        input.name = key;
        input.value = node.fields[key];
        input.addEventListener('change', () => {
          node.fields[key] = typeof kinds[node.kind].fields[key] === 'number' ? Number(input.value) : input.value;
          changed();
        });
        row.appendChild(input);
        panel.appendChild(row);
      }
      const del = document.createElement('button');
      del.textContent = 'Удалить';
      del.addEventListener('click', () => remove(node.id));
      panel.appendChild(del);
    }

    let drag = null;
    svg.addEventListener('pointerdown', (event) => {
      const group = event.target.closest('g.node');
      selected = group ? group.dataset.id : null;
      const node = group && graph().nodes.find((n) => n.id === selected);
      drag = node ? {node: node, x: event.clientX - node.x, y: event.clientY - node.y, moved: false} : null;
      draw();
    });
    svg.addEventListener('pointermove', (event) => {
      if (!drag) return;
      drag.node.x = Math.round(event.clientX - drag.x);
      drag.node.y = Math.round(event.clientY - drag.y);
      drag.moved = true;
      draw();
    });
    svg.addEventListener('pointerup', () => {
      if (drag && drag.moved) changed();
      drag = null;
    });
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Delete' && selected && event.target.tagName !== 'INPUT') remove(selected);
    });

    function palette() {
      const holder = document.getElementById('palette');
      holder.textContent = '';
      for (const kind of Object.keys(kinds)) {
        if (kind === 'beep' && familyOf(doc.controller, doc.codeLanguage).startsWith('vex')) continue;
        const button = document.createElement('button');
        button.className = 'palette';
        button.dataset.kind = kind;
        button.textContent = kinds[kind].title;
        button.addEventListener('click', () => insert(kind));
        holder.appendChild(button);
      }
    }

    const editor = {
      load(project) {
        doc = JSON.parse(JSON.stringify(project || {}));
        if (!doc.main || typeof doc.main !== 'object') doc.main = {};
        if (!Array.isArray(doc.main.nodes)) doc.main.nodes = [];
        if (!Array.isArray(doc.main.edges)) doc.main.edges = [];
        selected = null;
        palette();
        draw();
      },
      project: () => JSON.parse(JSON.stringify(doc)),
      code: () => generate(doc).code,
      errors: () => generate(doc).errors,
      onChange(callback) { listeners.push(callback); },
      theme(dark) { document.body.classList.toggle('light', !dark); },
      busy(m) { document.getElementById('status').textContent = m.busy ? m.text : ''; },
      // Tests and scripts edit through the same steps as the palette.
      add: insert,
      remove: remove,
    };
    root.kelvarisDiagram = editor;
    native.start(editor);
  }

  root.KelvarisDiagram = {generate: generate};
  if (typeof document !== 'undefined' && root.KelvarisNative) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => startEditor(root.KelvarisNative));
    else startEditor(root.KelvarisNative);
  }
})(typeof window !== 'undefined' ? window : globalThis);

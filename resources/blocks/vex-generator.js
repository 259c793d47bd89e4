// VEX IQ blocks made from the studio's VEX catalogue (vex-catalog.js): one
// block per device command, with the device's smart port, and the program in
// C++ or Python (the document's "codeLanguage"). The toolbox offers the
// commands of the brain generation the page address names ("vexController"
// IQ1 or IQ2; both without one); a block of the other generation in a
// document is refused by its title.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const common = root.KelvarisCodeBlocks;
  const catalog = root.KELVARIS_VEX_CATALOG || {devices: {}, enums: {}, commands: []};
  const t = (text) => (root.KelvarisI18n ? root.KelvarisI18n.t(text) : text);
  // The commands that give a value (the last part of their id).
  const values = new Set(['spinning', 'position', 'velocity', 'heading', 'distance', 'detected', 'brightness', 'hue',
                          'color', 'pressing', 'rotation', 'objectCount', 'timer']);
  const search = root.location && typeof root.location.search === 'string' ? root.location.search : '';
  const asked = new URLSearchParams(search).get('vexController');
  const generation = asked === 'IQ1' ? 1 : asked === 'IQ2' ? 2 : 0;
  const offered = (c) => !generation || !c.generation || c.generation === generation;
  const ports = Array.from({length: 12}, (_, i) => [String(i + 1), String(i + 1)]);
  const commands = catalog.commands.filter((c) => !c.device || (catalog.devices[c.device] &&
                                                                catalog.devices[c.device][3] === 'smart'));
  const typeOf = (c) => 'vex_' + c.id.replace(/[^A-Za-z0-9]/g, '_');
  const isValue = (c) => values.has(c.id.split('.').pop());

  const definitions = [common.startBlock,
    common.waitBlock('vex_wait_ms'),
    common.repeatBlock('vex_repeat')];
  for (const c of commands) {
    const args = [];
    let message = c.title;
    if (c.device) {
      message += ' %' + (args.length + 1);
      args.push({type: 'field_dropdown', name: 'PORT', options: ports});
    }
    (c.args || []).forEach((a, i) => {
      message += ' %' + (args.length + 1);
      const options = (catalog.enums[a.type] || []).map((e) => [e[1], String(i)  + ':' + e[0]]);
      if (options.length) args.push({type: 'field_dropdown', name: 'A' + i, options: options});
      else args.push({type: 'input_value', name: 'A' + i, check: a.type === 'Number' ? 'Number' : null});
    });
    const colour = c.category === 'motion' ? 210 : c.device ? 160 : 290;
    definitions.push(isValue(c) ? {type: typeOf(c), message0: message, args0: args, output: null, colour: colour,
                                   inputsInline: true}
                                : common.statement({type: typeOf(c), message0: message, args0: args, colour: colour}));
  }
  Blockly.defineBlocksWithJsonArray(definitions);

  const gen = common.generator('VEX');
  let python = false;
  let loops = 0;
  const devices = {};
  const ORDER = {};
  const f = gen.forBlock;
  f.tv_start = () => '';

  // The command's text with "@" the device and "$n" its parameters.
  function commandCode(c, b) {
    const name = c.device ? c.device + b.getFieldValue('PORT') : '';
    if (c.device) devices[name] = [c.device, b.getFieldValue('PORT')];
    let text = python ? c.python : c.cpp;
    (c.args || []).forEach((a, i) => {
      let arg;
      const field = b.getField('A' + i);
      if (field) {
        const chosen = String(b.getFieldValue('A' + i)).split(':').slice(1).join(':');
        const entry = (catalog.enums[a.type] || []).find((e) => e[0] === chosen);
        arg = entry ? (python ? entry[2] : entry[0]) : chosen;
      } else {
        arg = gen.valueToCode(b, 'A' + i, ORDER.NONE) || (a.type === 'Number' ? '0' : '""');
      }
      text = text.split('$' + i).join(arg);
    });
    return text.split('@').join(name);
  }
  // Blocks of the other generation met while generating.
  const refused = new Set();
  for (const c of commands) {
    f[typeOf(c)] = (b) => {
      if (!offered(c)) refused.add(c.generation === 1 ? t('Блок «%1» есть только у VEX IQ (1-го поколения).').replace('%1', t(c.title))
                                                      : t('Блок «%1» есть только у VEX IQ 2.').replace('%1', t(c.title)));
      return isValue(c) ? [commandCode(c, b), ORDER.ATOMIC] : commandCode(c, b) + (python ? '\n' : ';\n');
    };
  }
  f.vex_wait_ms = (b) => python ? `wait(${gen.valueToCode(b, 'MS', ORDER.NONE) || '0'}, MSEC)\n`
                                : `wait(${gen.valueToCode(b, 'MS', ORDER.NONE) || '0'}, msec);\n`;
  f.vex_repeat = (b) => {
    const times = gen.valueToCode(b, 'TIMES', ORDER.NONE) || '0';
    const body = gen.statementToCode(b, 'DO');
    const n = ++loops;
    return python ? `for kv_count${n} in range(${times}):\n${body || gen.INDENT + 'pass\n'}`
                  : `for (int kv_count${n} = 0; kv_count${n} < ${times}; ++kv_count${n}) {\n${body}}\n`;
  };

  // The object count and the timer were statements once: a document that
  // holds one in a chain of statements loses it there (its next block takes
  // its place), so that the document still opens.
  const once = new Set(commands.filter((c) => /\.(objectCount|timer)$/.test(c.id)).map(typeOf));
  function liftValues(project) {
    const held = project && project.workspace;
    if (!held || typeof held.xml !== 'string' || ![...once].some((type) => held.xml.includes(type))) return;
    let dom;
    try {
      dom = Blockly.utils.xml.textToDom(held.xml);
    } catch (e) {
      return;
    }
    let changed = false;
    for (const b of Array.from(dom.getElementsByTagName('block'))) {
      const holder = b.parentNode;
      if (!once.has(b.getAttribute('type')) || !holder || !['next', 'statement'].includes(holder.nodeName)) continue;
      const next = Array.from(b.childNodes).find((n) => n.nodeName === 'next');
      const following = next && Array.from(next.childNodes).find((n) => n.nodeName === 'block');
      holder.removeChild(b);
      if (following) holder.appendChild(following);
      else holder.parentNode.removeChild(holder);
      changed = true;
    }
    if (changed) held.xml = Blockly.Xml.domToText(dom);
  }

  function configure(project) {
    liftValues(project);
    python = !!project && project.codeLanguage === 'python';
    Object.assign(ORDER, common.install(gen, python ? 'python' : 'c', gen.variableName));
  }
  configure({});

  function generate(workspace) {
    gen.init(workspace);
    loops = 0;
    for (const key of Object.keys(devices)) delete devices[key];
    refused.clear();
    const {body, errors} = common.startBody(gen, workspace);
    if (refused.size) return {code: '', errors: errors.concat([...refused])};
    if (!body.trim()) return {code: '', errors: errors};
    const names = Object.keys(devices).sort();
    const vars = gen.variableNames(workspace);
    let code;
    if (python) {
      code = 'import vex\nfrom vex import *\n\nbrain = Brain()\n' +
        names.map((n) => `${n} = ${catalog.devices[devices[n][0]][1]}(Ports.PORT${devices[n][1]})\n`).join('') +
        vars.map((v) => `${v} = 0\n`).join('') + '\n' + body;
    } else {
      code = '#include "vex.h"\n\nusing namespace vex;\n\nbrain Brain;\n' +
        names.map((n) => `${catalog.devices[devices[n][0]][0]} ${n} = ${catalog.devices[devices[n][0]][0]}(PORT${devices[n][1]});\n`)
          .join('') +
        // Block values are real numbers: 7 / 2 kept in a variable is 3.5.
        vars.map((v) => `double ${v} = 0;\n`).join('') + '\nint main()\n{\n' + gen.prefixLines(body, gen.INDENT) +
        '    return 0;\n}\n';
    }
    return {code: code, errors: errors};
  }

  const categories = (catalog.categories || []).map((category) => ({
    kind: 'category', name: category.name, colour: 210,
    contents: commands.filter((c) => c.category === category.id && offered(c)).map((c) => ({kind: 'block', type: typeOf(c)}))}))
    .filter((category) => category.contents.length);
  const toolbox = {kind: 'categoryToolbox', contents: categories.concat([
    {kind: 'category', name: 'Ожидание', colour: 120, contents: [
      common.waitItem('vex_wait_ms')]},
  ], common.commonCategories([
    common.repeatItem('vex_repeat')]))};

  root.KelvarisLanguage = {generate: generate, generator: gen, toolbox: toolbox, configure: configure,
                           commandType: (id) => typeOf({id: id})};
})(typeof window !== 'undefined' ? window : globalThis);

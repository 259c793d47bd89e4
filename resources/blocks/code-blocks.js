// Code of Blockly's own logic, number, text and variable blocks, shared by
// our generators: the C family (EV3 C++, NXC, VEX C++) and Python (SPIKE,
// VEX, Quelta). install(gen, style, variable) fills gen.forBlock;
// variable(id) gives the program name of a Blockly variable.
(function (root) {
  'use strict';
  const t = (text) => (root.KelvarisI18n ? root.KelvarisI18n.t(text) : text);
  // Every page's block texts in the interface language (messages, tool tips
  // and the labels of drop-down choices) and in readable colours, before
  // Blockly reads them.
  // A block colour (hue or '#rrggbb') darkened, hue kept, until its white
  // texts read at 4.5:1 or more; colours that already do stay as they are.
  function readableColour(colour) {
    const Blockly = root.Blockly;
    let hex = typeof colour === 'number' || /^\d+(\.\d+)?$/.test(String(colour))
      ? Blockly.utils.colour.hueToHex(Number(colour)) : colour;
    if (typeof hex !== 'string' || !/^#[0-9a-f]{6}$/i.test(hex)) return colour;
    let c = [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
    const linear = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    const contrast = (rgb) => 1.05 / (0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]) + 0.05);
    if (contrast(c) >= 4.6) return colour;
    while (contrast(c) < 4.6) c = c.map((v) => Math.floor(v * 0.96));
    return '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
  }
  root.KelvarisBlockColours = {readable: readableColour};

  if (root.Blockly && !root.Blockly.kelvarisTranslated) {
    const define = root.Blockly.defineBlocksWithJsonArray;
    const translate = (definition) => {
      const copy = Object.assign({}, definition);
      if (copy.colour !== undefined) copy.colour = readableColour(copy.colour);
      for (const key of Object.keys(copy)) {
        if (/^message\d+$/.test(key) || key === 'tooltip') copy[key] = typeof copy[key] === 'string' ? t(copy[key]) : copy[key];
        if (/^args\d+$/.test(key) && Array.isArray(copy[key])) {
          copy[key] = copy[key].map((arg) => (arg && Array.isArray(arg.options)
            ? Object.assign({}, arg, {options: arg.options.map((o) => (Array.isArray(o) && typeof o[0] === 'string' ? [t(o[0]), o[1]] : o))})
            : arg));
        }
      }
      return copy;
    };
    root.Blockly.defineBlocksWithJsonArray = (definitions) => define.call(root.Blockly, definitions.map(translate));
    root.Blockly.kelvarisTranslated = true;
  }
  const ORDER = {ATOMIC: 0, FUNCTION_CALL: 1, POWER: 2, UNARY: 3, MULTIPLY: 5, ADD: 6, RELATIONAL: 8, EQUALITY: 9,
                 NOT: 3, AND: 13, OR: 14, NONE: 99};
  // Python's "not" binds looser than its comparisons.
  const PYTHON_ORDER = Object.assign({}, ORDER, {NOT: 12});
  const orders = {c: ORDER, python: PYTHON_ORDER};
  const c = {TRUE: 'true', FALSE: 'false', NOT: '!', AND: '&&', OR: '||'};
  const python = {TRUE: 'True', FALSE: 'False', NOT: 'not ', AND: 'and', OR: 'or'};

  // The block's warning icon with the text (none for null), set only when
  // it changes: the page regenerates on every change, so this settles.
  function mark(block, text) {
    if (block.kvWarning === text || !block.setWarningText) return;
    block.kvWarning = text;
    block.setWarningText(text);
  }

  // A block the program cannot take: marked, and its refusal (the message
  // with %1 for the block's text as the pupil sees it) among the errors.
  function refuseBlock(gen, block, message) {
    const text = t(message).replace('%1', block.toString(40));
    mark(block, text);
    gen.blockErrors.push(text);
  }

  // The truth value a screen block's input holds refused, by the screen block.
  function screenTakesNoTruth(gen, block, input) {
    const value = block.getInputTargetBlock(input);
    const check = value && value.outputConnection && value.outputConnection.getCheck();
    if (check && check.includes('Boolean'))
      refuseBlock(gen, block, 'Блок «%1»: экран показывает текст или число, а не «истина» или «ложь». Выбери текст блоком «если».');
    else mark(block, null);
  }

  // options.power: the C function of «^» (pow by default; Python writes **);
  // options.numbers: every value is a number, a text block goes only into
  // an input named TEXT (the screen's), elsewhere the page refuses it.
  function install(gen, style, variable, options) {
    const power = (options && options.power) || 'pow';
    const numbers = !!(options && options.numbers);
    const words = style === 'python' ? python : c;
    const ORDER = orders[style === 'python' ? 'python' : 'c'];
    const f = gen.forBlock;
    const value = (b, name, order, fallback) => gen.valueToCode(b, name, order) || fallback;
    const block = (head, body) => style === 'python'
      ? `${head}:\n${body || gen.INDENT + 'pass\n'}` : `${head} {\n${body}}`;
    f.controls_if = (b) => {
      let code = '';
      for (let i = 0; b.getInput('IF' + i); ++i) {
        const cond = value(b, 'IF' + i, ORDER.NONE, words.FALSE);
        const head = style === 'python' ? (i ? 'elif ' : 'if ') + cond : (i ? ' else if (' : 'if (') + cond + ')';
        code += block(head, gen.statementToCode(b, 'DO' + i));
      }
      if (b.getInput('ELSE')) code += block(style === 'python' ? 'else' : ' else', gen.statementToCode(b, 'ELSE'));
      return style === 'python' ? code : code + '\n';
    };
    f.controls_whileUntil = (b) => {
      const until = b.getFieldValue('MODE') === 'UNTIL';
      let cond = value(b, 'BOOL', until ? ORDER.UNARY : ORDER.NONE, words.FALSE);
      if (until) cond = words.NOT + (style === 'python' ? '(' + cond + ')' : cond);
      const head = style === 'python' ? 'while ' + cond : `while (${cond})`;
      return block(head, gen.statementToCode(b, 'DO')) + (style === 'python' ? '' : '\n');
    };
    f.logic_boolean = (b) => [b.getFieldValue('BOOL') === 'TRUE' ? words.TRUE : words.FALSE, ORDER.ATOMIC];
    f.logic_negate = (b) => [words.NOT + value(b, 'BOOL', ORDER.NOT, words.TRUE), ORDER.NOT];
    f.logic_compare = (b) => {
      const ops = {EQ: '==', NEQ: '!=', LT: '<', LTE: '<=', GT: '>', GTE: '>='};
      const op = ops[b.getFieldValue('OP')];
      // One level for all: a comparison in a comparison keeps its brackets,
      // which Python needs (a < b == c is a chain there) and the C family's
      // translations to Python keep.
      const order = ORDER.RELATIONAL;
      return [`${value(b, 'A', order, '0')} ${op} ${value(b, 'B', order, '0')}`, order];
    };
    f.logic_operation = (b) => {
      const and = b.getFieldValue('OP') === 'AND';
      const order = and ? ORDER.AND : ORDER.OR;
      return [`${value(b, 'A', order, words.FALSE)} ${and ? words.AND : words.OR} ${value(b, 'B', order, words.FALSE)}`,
              order];
    };
    f.math_number = (b) => {
      const v = Number(b.getFieldValue('NUM'));
      return [String(v), v < 0 ? ORDER.UNARY : ORDER.ATOMIC];
    };
    f.math_arithmetic = (b) => {
      const ops = {ADD: ['+', ORDER.ADD], MINUS: ['-', ORDER.ADD], MULTIPLY: ['*', ORDER.MULTIPLY],
                   DIVIDE: ['/', ORDER.MULTIPLY]};
      if (b.getFieldValue('OP') === 'POWER') {
        if (style === 'python')
          return [`${value(b, 'A', ORDER.POWER - 0.5, '0')} ** ${value(b, 'B', ORDER.POWER, '0')}`, ORDER.POWER];
        return [`${power}(${value(b, 'A', ORDER.NONE, '0')}, ${value(b, 'B', ORDER.NONE, '0')})`,
                ORDER.FUNCTION_CALL];
      }
      const op = ops[b.getFieldValue('OP')];
      if (!op) return ['0', ORDER.ATOMIC];
      let a = value(b, 'A', op[1], '0');
      // Block numbers are real numbers: C divides whole numbers as reals.
      if (style !== 'python' && op[0] === '/') a = /^-?\d+$/.test(a) ? a + '.0' : '1.0 * ' + a;
      return [`${a} ${op[0]} ${value(b, 'B', op[1] - 0.5, '0')}`, op[1]];
    };
    f.text = (b) => {
      const parent = b.getParent();
      const input = parent && parent.getInputWithBlock(b);
      if (numbers && parent && !(input && input.name === 'TEXT')) {
        const text = t('Блок «%1»: значения этой программы — числа, текст подходит только для экрана.')
          .replace('%1', parent.toString(40));
        mark(b, text);
        gen.blockErrors.push(text);
      } else {
        mark(b, null);
      }
      return [JSON.stringify(b.getFieldValue('TEXT')), ORDER.ATOMIC];
    };
    f.variables_get = (b) => [variable(b.getFieldValue('VAR')), ORDER.ATOMIC];
    f.variables_set = (b) =>
      `${variable(b.getFieldValue('VAR'))} = ${value(b, 'VALUE', ORDER.NONE, '0')}${style === 'python' ? '' : ';'}\n`;
    f.math_change = (b) => style === 'python'
      ? `${variable(b.getFieldValue('VAR'))} += ${value(b, 'DELTA', ORDER.NONE, '0')}\n`
      : `${variable(b.getFieldValue('VAR'))} += ${value(b, 'DELTA', ORDER.NONE, '0')};\n`;
    return ORDER;
  }

  // A generator whose statements follow each other; names of variables
  // from the workspace's own map.
  function generator(name) {
    const Blockly = root.Blockly;
    const gen = new Blockly.CodeGenerator(name);
    gen.INDENT = '    ';
    gen.init = function (workspace) {
      Blockly.CodeGenerator.prototype.init.call(this, workspace);
      this.nameDB_ = new Blockly.Names('');
      this.nameDB_.setVariableMap(workspace.getVariableMap());
    };
    gen.scrub_ = function (block, code, thisOnly) {
      const next = block.nextConnection && block.nextConnection.targetBlock();
      return code + (next && !thisOnly ? gen.blockToCode(next) : '');
    };
    // Refusals of single blocks found while the code is generated.
    gen.blockErrors = [];
    gen.variableName = (id) => 'kv_' + gen.nameDB_.getName(id, Blockly.Names.NameType.VARIABLE);
    gen.variableNames = (workspace) => workspace.getVariableMap().getAllVariables().map((v) => gen.variableName(v.getId()));
    return gen;
  }

  // The statements under the one enabled start block: {body, errors}. A
  // second start block is refused by its title and marked.
  function startBody(gen, workspace) {
    // By task number, then from the top: «Старт задачи 1» is the program.
    const starts = workspace.getTopBlocks(true).filter((b) => b.type === 'tv_start' && b.isEnabled())
      .map((b, i) => [b, i]).sort((x, y) => (Number(x[0].getFieldValue('TASK')) - Number(y[0].getFieldValue('TASK'))) ||
                                            x[1] - y[1]).map((x) => x[0]);
    for (const b of workspace.getTopBlocks(false)) if (b.type === 'tv_start' && !starts.slice(1).includes(b)) mark(b, null);
    gen.blockErrors = [];
    if (!starts.length) return {body: '', errors: ['В программе нет блока «Старт задачи».']};
    const first = starts[0].getNextBlock();
    const body = first ? gen.blockToCode(first) : '';
    const errors = starts.slice(1).map((b) => {
      const message = 'Второй блок «Старт задачи %1»: программа из блоков начинается с одного старта. Поставь его блоки под первый старт или отключи его.';
      const text = t(message).replace('%1', b.getFieldValue('TASK'));
      mark(b, text);
      return text;
    });
    return {body: body, errors: gen.blockErrors.concat(errors)};
  }

  // The toolbox categories every page shares after its own ones.
  function commonCategories(extraLoops) {
    return [
      {kind: 'category', name: 'Логика', colour: 210, contents: [
        {kind: 'block', type: 'controls_if'}, {kind: 'block', type: 'logic_compare'},
        {kind: 'block', type: 'logic_operation'}, {kind: 'block', type: 'logic_negate'},
        {kind: 'block', type: 'logic_boolean'}, {kind: 'block', type: 'math_number'},
        {kind: 'block', type: 'math_arithmetic'}, {kind: 'block', type: 'text'}]},
      {kind: 'category', name: 'Циклы', colour: 120, contents: (extraLoops || []).concat([
        {kind: 'block', type: 'controls_whileUntil'}])},
      {kind: 'category', name: 'Переменные', colour: 330, custom: 'VARIABLE'},
      {kind: 'category', name: 'Задачи', colour: 45, contents: [{kind: 'block', type: 'tv_start'}]},
    ];
  }

  const startBlock = {type: 'tv_start', message0: 'Старт задачи %1',
                      args0: [{type: 'field_number', name: 'TASK', value: 1, min: 1, precision: 1}],
                      nextStatement: null, colour: 45, hat: 'cap', tooltip: 'Начало программы'};

  // A statement block (a JSON definition with previous and next connections).
  const statement = (definition) =>
    Object.assign({previousStatement: null, nextStatement: null, inputsInline: true}, definition);
  // The wait in milliseconds and the counted loop every page has, by type name.
  const waitBlock = (type) => statement({type: type, message0: 'ждать %1 мс', colour: 120,
                                         args0: [{type: 'input_value', name: 'MS', check: 'Number'}]});
  const repeatBlock = (type) => statement({type: type, message0: 'повторить %1 раз %2 %3', colour: 120,
                                           args0: [{type: 'input_value', name: 'TIMES', check: 'Number'},
                                                   {type: 'input_dummy'}, {type: 'input_statement', name: 'DO'}]});
  // The same two in a toolbox, with their default numbers.
  const waitItem = (type) => ({kind: 'block', type: type, inputs: {MS: {shadow: {type: 'math_number', fields: {NUM: 1000}}}}});
  const repeatItem = (type) => ({kind: 'block', type: type, inputs: {TIMES: {shadow: {type: 'math_number', fields: {NUM: 4}}}}});

  root.KelvarisCodeBlocks = {install, generator, startBody, commonCategories, startBlock, ORDER, statement, waitBlock,
                             repeatBlock, waitItem, repeatItem, screenTakesNoTruth};
})(typeof window !== 'undefined' ? window : globalThis);

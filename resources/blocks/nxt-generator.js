// NXT blocks and their NXC program: one task main, sensors set up before the
// first block.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const common = root.KelvarisCodeBlocks;
  const motors = [['A', 'OUT_A'], ['B', 'OUT_B'], ['C', 'OUT_C']];
  const sensors = [['1', 'S1'], ['2', 'S2'], ['3', 'S3'], ['4', 'S4']];
  const motor = {type: 'field_dropdown', name: 'PORT', options: motors};
  const sensor = {type: 'field_dropdown', name: 'PORT', options: sensors};

  Blockly.defineBlocksWithJsonArray([
    common.startBlock,
    common.statement({type: 'nxt_motor_power', message0: 'мотор %1 мощность %2 %%', colour: 210,
                   args0: [motor, {type: 'input_value', name: 'POWER', check: 'Number'}]}),
    common.statement({type: 'nxt_motor_degrees', message0: 'мотор %1 мощность %2 %% на %3 °', colour: 210,
                   args0: [motor, {type: 'input_value', name: 'POWER', check: 'Number'},
                           {type: 'input_value', name: 'DEGREES', check: 'Number'}]}),
    common.statement({type: 'nxt_motor_stop', message0: 'остановить мотор %1', colour: 210, args0: [motor]}),
    {type: 'nxt_encoder', message0: 'обороты мотора %1', args0: [motor], output: 'Number', colour: 210},
    {type: 'nxt_touch', message0: 'касание %1', args0: [sensor], output: 'Boolean', colour: 160},
    {type: 'nxt_light', message0: 'свет %1', args0: [sensor], output: 'Number', colour: 160},
    {type: 'nxt_sonar', message0: 'расстояние %1', args0: [sensor], output: 'Number', colour: 160},
    common.waitBlock('nxt_wait_ms'),
    common.repeatBlock('nxt_repeat'),
    common.statement({type: 'nxt_screen_text', message0: 'экран: строка %1 текст %2', colour: 290,
                   args0: [{type: 'field_number', name: 'LINE', value: 1, min: 1, max: 8, precision: 1},
                           {type: 'input_value', name: 'TEXT'}]}),
    common.statement({type: 'nxt_tone', message0: 'звук %1 Гц %2 мс', colour: 290,
                   args0: [{type: 'field_number', name: 'FREQ', value: 440, min: 20, max: 20000},
                           {type: 'field_number', name: 'MS', value: 200, min: 1}]}),
  ]);

  const gen = common.generator('NXC');
  const ORDER = common.install(gen, 'c', gen.variableName, {power: 'kv_power', numbers: true});
  const num = (b, name) => gen.valueToCode(b, name, ORDER.NONE) || '0';
  const used = {};
  const f = gen.forBlock;
  f.tv_start = () => '';
  f.nxt_motor_power = (b) => `OnFwd(${b.getFieldValue('PORT')}, ${num(b, 'POWER')});\n`;
  f.nxt_motor_degrees = (b) => `RotateMotor(${b.getFieldValue('PORT')}, ${num(b, 'POWER')}, ${num(b, 'DEGREES')});\n`;
  f.nxt_motor_stop = (b) => `Off(${b.getFieldValue('PORT')});\n`;
  f.nxt_encoder = (b) => [`MotorRotationCount(${b.getFieldValue('PORT')})`, ORDER.ATOMIC];
  const sensorValue = (kind, read) => (b) => {
    used[b.getFieldValue('PORT')] = kind;
    return [read(b.getFieldValue('PORT')), ORDER.ATOMIC];
  };
  f.nxt_touch = sensorValue('SetSensorTouch', (p) => `(Sensor(${p}) == 1)`);
  f.nxt_light = sensorValue('SetSensorLight', (p) => `Sensor(${p})`);
  f.nxt_sonar = sensorValue('SetSensorLowspeed', (p) => `SensorUS(${p})`);
  f.nxt_wait_ms = (b) => `Wait(${num(b, 'MS')});\n`;
  f.nxt_repeat = (b) => `repeat (${num(b, 'TIMES')}) {\n${gen.statementToCode(b, 'DO')}}\n`;
  // A text as text, any other value (numbers, variables, sensors) as a number;
  // a truth value has no text on every route.
  f.nxt_screen_text = (b) => {
    common.screenTakesNoTruth(gen, b, 'TEXT');
    const input = b.getInputTargetBlock('TEXT');
    const text = gen.valueToCode(b, 'TEXT', ORDER.NONE) || '""';
    const isText = !input || input.type === 'text';
    return `${isText ? 'TextOut' : 'NumOut'}(0, LCD_LINE${b.getFieldValue('LINE')}, ${text});\n`;
  };
  f.nxt_tone = (b) => `PlayTone(${b.getFieldValue('FREQ')}, ${b.getFieldValue('MS')});\nWait(${b.getFieldValue('MS')});\n`;

  // «^» of the blocks: the standard firmware has no pow, a whole power is
  // a product (a negative one its inverse); with the enhanced firmware, pow.
  const powerFunction = 'float kv_power(float base, float exponent)\n{\n' +
    '#ifdef __ENHANCED_FIRMWARE\n    return pow(base, exponent);\n#else\n' +
    '    float result = 1;\n    long count = exponent;\n    if (count < 0)\n        count = -count;\n' +
    '    repeat (count) {\n        result = result * base;\n    }\n' +
    '    if (exponent < 0)\n        result = 1 / result;\n    return result;\n#endif\n}\n\n';

  function generate(workspace) {
    gen.init(workspace);
    for (const key of Object.keys(used)) delete used[key];
    const {body, errors} = common.startBody(gen, workspace);
    if (!body.trim()) return {code: '', errors: errors};
    const vars = gen.variableNames(workspace).map((name) => `float ${name} = 0;\n`).join('');
    const setup = Object.keys(used).sort().map((port) => `${used[port]}(${port});\n`).join('');
    const helpers = /\bkv_power\(/.test(body) ? powerFunction : '';
    const code = vars + (vars ? '\n' : '') + helpers + 'task main()\n{\n' + gen.prefixLines(setup + body, gen.INDENT) +
      '}\n';
    return {code: code, errors: errors};
  }

  const toolbox = {kind: 'categoryToolbox', contents: [
    {kind: 'category', name: 'Моторы', colour: 210, contents: [
      {kind: 'block', type: 'nxt_motor_power', inputs: {POWER: {shadow: {type: 'math_number', fields: {NUM: 75}}}}},
      {kind: 'block', type: 'nxt_motor_degrees', inputs: {POWER: {shadow: {type: 'math_number', fields: {NUM: 75}}},
                                                          DEGREES: {shadow: {type: 'math_number', fields: {NUM: 360}}}}},
      {kind: 'block', type: 'nxt_motor_stop'}, {kind: 'block', type: 'nxt_encoder'}]},
    {kind: 'category', name: 'Датчики', colour: 160, contents: [
      {kind: 'block', type: 'nxt_touch'}, {kind: 'block', type: 'nxt_light'}, {kind: 'block', type: 'nxt_sonar'}]},
    {kind: 'category', name: 'Ожидание', colour: 120, contents: [
      common.waitItem('nxt_wait_ms')]},
    {kind: 'category', name: 'Экран и звук', colour: 290, contents: [
      {kind: 'block', type: 'nxt_screen_text', inputs: {TEXT: {shadow: {type: 'text', fields: {TEXT: 'Привет'}}}}},
      {kind: 'block', type: 'nxt_tone'}]},
  ].concat(common.commonCategories([
    common.repeatItem('nxt_repeat')]))};

  root.KelvarisLanguage = {generate: generate, generator: gen, toolbox: toolbox};
})(typeof window !== 'undefined' ? window : globalThis);

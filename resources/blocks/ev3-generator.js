// EV3 blocks and their C++ over ev3.h, in the forms the studio's fast build
// and its Python and BASIC renderings read: counted loops as plain for loops
// over a count taken once, program variables as real numbers of main.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const motorPorts = [['A', 'A'], ['B', 'B'], ['C', 'C'], ['D', 'D']];
  const sensorPorts = [['1', 'S1'], ['2', 'S2'], ['3', 'S3'], ['4', 'S4']];

  Blockly.defineBlocksWithJsonArray([
    root.KelvarisCodeBlocks.startBlock,
    {type: 'ev3_motor_power', message0: 'мотор %1 мощность %2 %%', args0: [
      {type: 'field_dropdown', name: 'PORT', options: motorPorts},
      {type: 'input_value', name: 'POWER', check: 'Number'}],
     inputsInline: true, previousStatement: null, nextStatement: null, colour: 210},
    {type: 'ev3_motor_degrees', message0: 'мотор %1 мощность %2 %% на %3 °', args0: [
      {type: 'field_dropdown', name: 'PORT', options: motorPorts},
      {type: 'input_value', name: 'POWER', check: 'Number'},
      {type: 'input_value', name: 'DEGREES', check: 'Number'}],
     inputsInline: true, previousStatement: null, nextStatement: null, colour: 210},
    {type: 'ev3_motor_stop', message0: 'остановить мотор %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: motorPorts}],
     previousStatement: null, nextStatement: null, colour: 210},
    {type: 'ev3_encoder', message0: 'энкодер %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: motorPorts}], output: 'Number', colour: 210},
    {type: 'ev3_wait_ms', message0: 'ждать %1 мс', args0: [
      {type: 'input_value', name: 'MS', check: 'Number'}],
     inputsInline: true, previousStatement: null, nextStatement: null, colour: 120},
    {type: 'ev3_wait_touch', message0: 'ждать нажатия датчика касания %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: sensorPorts}],
     previousStatement: null, nextStatement: null, colour: 120},
    {type: 'ev3_touch', message0: 'касание %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: sensorPorts}], output: 'Boolean', colour: 160},
    {type: 'ev3_reflected', message0: 'отражённый свет %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: sensorPorts}], output: 'Number', colour: 160},
    {type: 'ev3_sonar', message0: 'расстояние %1', args0: [
      {type: 'field_dropdown', name: 'PORT', options: sensorPorts}], output: 'Number', colour: 160},
    {type: 'ev3_repeat', message0: 'повторить %1 раз %2 %3', args0: [
      {type: 'input_value', name: 'TIMES', check: 'Number'}, {type: 'input_dummy'},
      {type: 'input_statement', name: 'DO'}],
     inputsInline: true, previousStatement: null, nextStatement: null, colour: 120},
    {type: 'ev3_screen_text', message0: 'экран: строка %1 текст %2', args0: [
      {type: 'field_number', name: 'LINE', value: 1, min: 1, max: 12, precision: 1},
      {type: 'input_value', name: 'TEXT'}],
     inputsInline: true, previousStatement: null, nextStatement: null, colour: 290},
    {type: 'ev3_beep', message0: 'звук %1 Гц %2 мс', args0: [
      {type: 'field_number', name: 'FREQ', value: 440, min: 20, max: 20000},
      {type: 'field_number', name: 'MS', value: 200, min: 1}],
     previousStatement: null, nextStatement: null, colour: 290},
  ]);

  const common = root.KelvarisCodeBlocks;
  const gen = common.generator('EV3');
  const variable = gen.variableName;
  const ORDER = common.install(gen, 'c', variable, {power: 'std::pow', numbers: true});
  gen.ORDER = ORDER;
  let loopCounter = 0;

  const num = (block, name, fallback) => gen.valueToCode(block, name, ORDER.NONE) || fallback;

  const forBlock = gen.forBlock;
  forBlock.tv_start = () => '';
  forBlock.ev3_motor_power = (b) => `SetMotorPower(${b.getFieldValue('PORT')}, ${num(b, 'POWER', '0')});\n`;
  forBlock.ev3_motor_degrees = (b) =>
    `SetMotorDegrees(${b.getFieldValue('PORT')}, ${num(b, 'POWER', '0')}, ${num(b, 'DEGREES', '0')});\n`;
  forBlock.ev3_motor_stop = (b) => `StopMotor(${b.getFieldValue('PORT')});\n`;
  forBlock.ev3_encoder = (b) => [`GetMotorEncoder(${b.getFieldValue('PORT')})`, ORDER.ATOMIC];
  forBlock.ev3_wait_ms = (b) => `Wait(${num(b, 'MS', '0')});\n`;
  forBlock.ev3_wait_touch = (b) => `while (!GetTouch(${b.getFieldValue('PORT')})) {\n${gen.INDENT}Wait(10);\n}\n`;
  forBlock.ev3_touch = (b) => [`GetTouch(${b.getFieldValue('PORT')})`, ORDER.ATOMIC];
  forBlock.ev3_reflected = (b) => [`GetColorReflected(${b.getFieldValue('PORT')})`, ORDER.ATOMIC];
  forBlock.ev3_sonar = (b) => [`GetUltrasonicDistance(${b.getFieldValue('PORT')})`, ORDER.ATOMIC];
  // The screen shows a text or a number; a truth value has no text on every route.
  forBlock.ev3_screen_text = (b) => {
    common.screenTakesNoTruth(gen, b, 'TEXT');
    return `ScreenText(0, ${(Number(b.getFieldValue("LINE")) - 1) * 10}, ${gen.valueToCode(b, "TEXT", ORDER.NONE) || "\"\""});\n`;
  };
  forBlock.ev3_beep = (b) => `PlayTone(${b.getFieldValue('FREQ')}, ${b.getFieldValue('MS')});\n`;
  forBlock.ev3_repeat = (b) => {
    const n = ++loopCounter;
    let times = num(b, 'TIMES', '0');
    let before = '';
    // The count is read once, before the first pass.
    if (!/^-?\d+(\.\d+)?$/.test(times)) {
      before = `double kv_times${n} = ${times};\n`;
      times = `kv_times${n}`;
    }
    const body = gen.statementToCode(b, 'DO');
    return `${before}for (int kv_count${n} = 0; kv_count${n} < ${times}; ++kv_count${n}) {\n${body}}\n`;
  };

  // The whole program: the blocks under the first start block. Returns
  // {code, errors}.
  function generate(workspace) {
    gen.init(workspace);
    loopCounter = 0;
    const {body, errors} = common.startBody(gen, workspace);
    const vars = gen.variableNames(workspace).map((name) => `double ${name} = 0;\n`).join('');
    if (!body.trim()) return {code: '', errors: errors};
    const code = '#include "ev3.h"\n#include "blocks_runtime.h"\n\n' +
      'int main()\n{\n' + gen.prefixLines(vars + body, gen.INDENT) + '    return 0;\n}\n';
    return {code: code, errors: errors};
  }

  const toolbox = {kind: 'categoryToolbox', contents: [
    {kind: 'category', name: 'Моторы', colour: 210, contents: [
      {kind: 'block', type: 'ev3_motor_power', inputs: {POWER: {shadow: {type: 'math_number', fields: {NUM: 50}}}}},
      {kind: 'block', type: 'ev3_motor_degrees', inputs: {POWER: {shadow: {type: 'math_number', fields: {NUM: 50}}},
                                                          DEGREES: {shadow: {type: 'math_number', fields: {NUM: 360}}}}},
      {kind: 'block', type: 'ev3_motor_stop'}, {kind: 'block', type: 'ev3_encoder'}]},
    {kind: 'category', name: 'Датчики', colour: 160, contents: [
      {kind: 'block', type: 'ev3_touch'}, {kind: 'block', type: 'ev3_reflected'}, {kind: 'block', type: 'ev3_sonar'}]},
    {kind: 'category', name: 'Ожидание', colour: 120, contents: [
      {kind: 'block', type: 'ev3_wait_ms', inputs: {MS: {shadow: {type: 'math_number', fields: {NUM: 1000}}}}},
      {kind: 'block', type: 'ev3_wait_touch'}]},
    {kind: 'category', name: 'Экран и звук', colour: 290, contents: [
      {kind: 'block', type: 'ev3_screen_text', inputs: {TEXT: {shadow: {type: 'text', fields: {TEXT: 'Привет'}}}}},
      {kind: 'block', type: 'ev3_beep'}]},
  ].concat(common.commonCategories([
    {kind: 'block', type: 'ev3_repeat', inputs: {TIMES: {shadow: {type: 'math_number', fields: {NUM: 4}}}}}]))};

  root.KelvarisEv3 = root.KelvarisLanguage = {generate: generate, generator: gen, toolbox: toolbox};
})(typeof window !== 'undefined' ? window : globalThis);

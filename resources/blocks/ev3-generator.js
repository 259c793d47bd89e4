// EV3 blocks and their C++ over ev3.h, in the forms the studio's fast build
// reads: counted loops through kv_ForRange / Visual::advance / Visual::value
// (ev3-visual.h), program variables as Kelvaris::Variable.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const motorPorts = [['A', 'A'], ['B', 'B'], ['C', 'C'], ['D', 'D']];
  const sensorPorts = [['1', 'S1'], ['2', 'S2'], ['3', 'S3'], ['4', 'S4']];

  Blockly.defineBlocksWithJsonArray([
    {type: 'tv_start', message0: 'Старт задачи %1', args0: [{type: 'field_number', name: 'TASK', value: 1, min: 1, precision: 1}],
     nextStatement: null, colour: 45, hat: 'cap', tooltip: 'Начало программы'},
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

  const ORDER = {ATOMIC: 0, UNARY: 3, MULTIPLY: 5, ADD: 6, RELATIONAL: 8, EQUALITY: 9, AND: 13, OR: 14, NONE: 99};
  const gen = new Blockly.CodeGenerator('EV3');
  gen.ORDER = ORDER;
  gen.INDENT = '    ';
  let loopCounter = 0;

  gen.init = function (workspace) {
    Blockly.CodeGenerator.prototype.init.call(this, workspace);
    this.nameDB_ = new Blockly.Names('');
    this.nameDB_.setVariableMap(workspace.getVariableMap());
  };
  gen.scrub_ = function (block, code, thisOnly) {
    const next = block.nextConnection && block.nextConnection.targetBlock();
    return code + (next && !thisOnly ? gen.blockToCode(next) : '');
  };
  const num = (block, name, fallback) => gen.valueToCode(block, name, ORDER.NONE) || fallback;
  const variable = (id) => 'kv_' + gen.nameDB_.getName(id, Blockly.Names.NameType.VARIABLE);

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
  forBlock.ev3_screen_text = (b) =>
    `ScreenText(0, ${(Number(b.getFieldValue("LINE")) - 1) * 10}, ${gen.valueToCode(b, "TEXT", ORDER.NONE) || "\"\""});\n`;
  forBlock.ev3_beep = (b) => `PlayTone(${b.getFieldValue('FREQ')}, ${b.getFieldValue('MS')});\n`;
  forBlock.ev3_repeat = (b) => {
    const n = ++loopCounter;
    const body = gen.statementToCode(b, 'DO');
    return `for (kv_ForRange kv_range${n}(1, ${num(b, 'TIMES', '0')}, 1); Visual::advance(kv_range${n}); ) {\n` +
      `${gen.INDENT}int kv_count${n} = Visual::value(kv_range${n});\n${body}}\n`;
  };
  forBlock.controls_if = (b) => {
    let code = '';
    for (let i = 0; b.getInput('IF' + i); ++i) {
      const cond = gen.valueToCode(b, 'IF' + i, ORDER.NONE) || 'false';
      code += (i ? ' else if (' : 'if (') + cond + ') {\n' + gen.statementToCode(b, 'DO' + i) + '}';
    }
    if (b.getInput('ELSE')) code += ' else {\n' + gen.statementToCode(b, 'ELSE') + '}';
    return code + '\n';
  };
  forBlock.controls_whileUntil = (b) => {
    const until = b.getFieldValue('MODE') === 'UNTIL';
    let cond = gen.valueToCode(b, 'BOOL', until ? ORDER.UNARY : ORDER.NONE) || 'false';
    if (until) cond = '!' + cond;
    return `while (${cond}) {\n${gen.statementToCode(b, 'DO')}}\n`;
  };
  forBlock.logic_boolean = (b) => [b.getFieldValue('BOOL') === 'TRUE' ? 'true' : 'false', ORDER.ATOMIC];
  forBlock.logic_negate = (b) => ['!' + (gen.valueToCode(b, 'BOOL', ORDER.UNARY) || 'true'), ORDER.UNARY];
  forBlock.logic_compare = (b) => {
    const ops = {EQ: '==', NEQ: '!=', LT: '<', LTE: '<=', GT: '>', GTE: '>='};
    const op = ops[b.getFieldValue('OP')];
    const order = op === '==' || op === '!=' ? ORDER.EQUALITY : ORDER.RELATIONAL;
    return [`${gen.valueToCode(b, 'A', order) || '0'} ${op} ${gen.valueToCode(b, 'B', order) || '0'}`, order];
  };
  forBlock.logic_operation = (b) => {
    const and = b.getFieldValue('OP') === 'AND';
    const order = and ? ORDER.AND : ORDER.OR;
    return [`${gen.valueToCode(b, 'A', order) || 'false'} ${and ? '&&' : '||'} ${gen.valueToCode(b, 'B', order) || 'false'}`, order];
  };
  forBlock.math_number = (b) => {
    const v = Number(b.getFieldValue('NUM'));
    return [String(v), v < 0 ? ORDER.UNARY : ORDER.ATOMIC];
  };
  forBlock.math_arithmetic = (b) => {
    const ops = {ADD: ['+', ORDER.ADD], MINUS: ['-', ORDER.ADD], MULTIPLY: ['*', ORDER.MULTIPLY], DIVIDE: ['/', ORDER.MULTIPLY]};
    const op = ops[b.getFieldValue('OP')];
    if (!op) return ['0', ORDER.ATOMIC];
    return [`${gen.valueToCode(b, 'A', op[1]) || '0'} ${op[0]} ${gen.valueToCode(b, 'B', op[1] - 0.5) || '0'}`, op[1]];
  };
  forBlock.text = (b) => [JSON.stringify(b.getFieldValue('TEXT')), ORDER.ATOMIC];
  forBlock.variables_get = (b) => [variable(b.getFieldValue('VAR')), ORDER.ATOMIC];
  forBlock.variables_set = (b) => `${variable(b.getFieldValue('VAR'))} = ${gen.valueToCode(b, 'VALUE', ORDER.NONE) || '0'};\n`;
  forBlock.math_change = (b) =>
    `Visual::Change(${variable(b.getFieldValue('VAR'))}, ${gen.valueToCode(b, 'DELTA', ORDER.NONE) || '0'});\n`;

  // The whole program: the blocks under the first start block. Returns
  // {code, errors}.
  function generate(workspace) {
    gen.init(workspace);
    loopCounter = 0;
    const errors = [];
    const starts = workspace.getTopBlocks(true).filter((b) => b.type === 'tv_start' && b.isEnabled());
    if (!starts.length) errors.push('В программе нет блока «Старт задачи».');
    let body = '';
    if (starts.length) {
      const first = starts[0].getNextBlock();
      body = first ? gen.blockToCode(first) : '';
    }
    const vars = workspace.getVariableMap().getAllVariables()
      .map((v) => `Kelvaris::Variable kv_${gen.nameDB_.getName(v.getId(), Blockly.Names.NameType.VARIABLE)} = 0;\n`)
      .join('');
    if (!body.trim()) return {code: '', errors: errors};
    const code = '#include "ev3.h"\n#include "ev3-visual.h"\n\n' + vars + (vars ? '\n' : '') +
      'int main()\n{\n' + gen.prefixLines(body, gen.INDENT) + '    return 0;\n}\n';
    return {code: code, errors: errors};
  }

  root.KelvarisEv3 = {generate: generate, generator: gen};
})(typeof window !== 'undefined' ? window : globalThis);

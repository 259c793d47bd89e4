// Quelta controller blocks and their Python program.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const ports = [['1', '1'], ['2', '2'], ['3', '3'], ['4', '4']];
  Blockly.defineBlocksWithJsonArray([
    root.KelvarisCodeBlocks.startBlock,
    {type: 'ql_motor', message0: 'мотор %1 скорость %2', args0: [
      {type: 'field_dropdown', name: 'PORT', options: ports},
      {type: 'field_number', name: 'SPEED', value: 50, min: -100, max: 100}],
     previousStatement: null, nextStatement: null, colour: 210},
    {type: 'ql_wait', message0: 'ждать %1 с', args0: [{type: 'field_number', name: 'SECONDS', value: 1, min: 0}],
     previousStatement: null, nextStatement: null, colour: 120},
    {type: 'ql_repeat', message0: 'повторить %1 раз %2', args0: [
      {type: 'field_number', name: 'TIMES', value: 4, min: 0, precision: 1}, {type: 'input_statement', name: 'DO'}],
     previousStatement: null, nextStatement: null, colour: 120},
  ]);
  const gen = new Blockly.CodeGenerator('Quelta');
  gen.INDENT = '    ';
  gen.scrub_ = function (block, code, thisOnly) {
    const next = block.nextConnection && block.nextConnection.targetBlock();
    return code + (next && !thisOnly ? gen.blockToCode(next) : '');
  };
  gen.forBlock.tv_start = () => '';
  gen.forBlock.ql_motor = (b) => `quelta.motor(${b.getFieldValue('PORT')}, ${Number(b.getFieldValue('SPEED'))})\n`;
  gen.forBlock.ql_wait = (b) => `time.sleep(${Number(b.getFieldValue('SECONDS'))})\n`;
  gen.forBlock.ql_repeat = (b) =>
    `for _ in range(${Number(b.getFieldValue('TIMES'))}):\n${gen.statementToCode(b, 'DO') || gen.INDENT + 'pass\n'}`;

  function generate(workspace) {
    gen.init(workspace);
    // The start stacks as every blocks page reads them.
    const {body, errors} = root.KelvarisCodeBlocks.startBody(gen, workspace);
    return {code: body.trim() ? 'import time\nimport quelta\n\n' + body : '', errors: errors};
  }
  const toolbox = {kind: 'flyoutToolbox', contents: [
    {kind: 'block', type: 'tv_start'}, {kind: 'block', type: 'ql_motor'}, {kind: 'block', type: 'ql_wait'},
    {kind: 'block', type: 'ql_repeat'}]};
  root.KelvarisQuelta = root.KelvarisLanguage = {generate: generate, toolbox: toolbox};
})(typeof window !== 'undefined' ? window : globalThis);

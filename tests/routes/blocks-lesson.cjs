// The first-lesson block programs of the C-family pages, with what they mean:
// the screen's texts in order and the motors' turns in degrees.
// `b` gives the blocks of the page (blocks-table.cjs): b.screen(value),
// b.motorDegrees(port, power, degrees), b.repeat(times, body), b.wait(ms),
// b.encoder(port) and Blockly's own blocks.
'use strict';
module.exports = (b) => [
  {name: 'variable shown', expect: {screen: ['5']},
   blocks: [b.start(1, [b.set('x', b.num(5)), b.screen(b.get('x'))])]},
  {name: 'loop counting', expect: {screen: ['3']},
   blocks: [b.start(1, [b.set('n', b.num(0)), b.repeat(b.num(3), [b.change('n', b.num(1))]), b.screen(b.get('n'))])]},
  // The count is read once: the body's change does not lengthen the loop.
  {name: 'loop over a variable count', expect: {screen: ['6']},
   blocks: [b.start(1, [b.set('n', b.num(3)), b.repeat(b.get('n'), [b.change('n', b.num(1))]), b.screen(b.get('n'))])]},
  {name: 'zero on the screen', expect: {screen: ['0']}, blocks: [b.start(1, [b.screen(b.num(0))])]},
  {name: 'a half on the screen', expect: {screen: ['3.5']},
   blocks: [b.start(1, [b.screen(b.arith('DIVIDE', b.num(7), b.num(2)))])]},
  {name: 'arithmetic on the screen', expect: {screen: ['-6']},
   blocks: [b.start(1, [b.screen(b.arith('MINUS', b.num(4), b.arith('ADD', b.num(3), b.arith('MULTIPLY', b.num(7), b.num(1)))))])]},
  {name: 'division into degrees', expect: {motors: {B: 70}},
   blocks: [b.start(1, [b.motorDegrees('B', b.num(50), b.arith('MULTIPLY', b.arith('DIVIDE', b.num(7), b.num(2)), b.num(20)))])]},
  {name: 'variable degrees', expect: {motors: {C: 180}},
   blocks: [b.start(1, [b.set('d', b.num(90)), b.motorDegrees('C', b.num(50), b.arith('MULTIPLY', b.get('d'), b.num(2)))])]},
  {name: 'power', expect: {screen: ['8'], motors: {C: 80}},
   blocks: [b.start(1, [b.screen(b.arith('POWER', b.num(2), b.num(3))),
                        b.motorDegrees('C', b.num(50), b.arith('MULTIPLY', b.arith('POWER', b.num(2), b.num(3)), b.num(10)))])]},
  {name: 'nested comparison', expect: {screen: ['yes']},
   blocks: [b.start(1, [b.ifElse(b.compare('EQ', b.compare('LT', b.num(5), b.num(10)), b.bool(true)),
                                 [b.screen(b.text('yes'))], [b.screen(b.text('no'))])])]},
  {name: 'wait with a variable time', expect: {screen: ['done']},
   blocks: [b.start(1, [b.set('t', b.num(300)), b.wait(b.arith('DIVIDE', b.get('t'), b.num(2))), b.screen(b.text('done'))])]},
  {name: 'math on a sensor', expect: {screen: ['yes'], motors: {B: 360}},
   blocks: [b.start(1, [b.motorDegrees('B', b.num(50), b.num(360)),
                        b.ifElse(b.compare('GT', b.arith('DIVIDE', b.encoder('B'), b.num(100)), b.num(3.4)),
                                 [b.screen(b.text('yes'))], [b.screen(b.text('no'))])])]},
  {name: 'nested loops turning', expect: {motors: {B: 360}},
   blocks: [b.start(1, [b.repeat(b.num(2), [b.repeat(b.num(2), [b.motorDegrees('B', b.num(40), b.num(90))])])])]},
  {name: 'negative degrees from a variable', expect: {motors: {C: -90}},
   blocks: [b.start(1, [b.set('d', b.num(-45)), b.motorDegrees('C', b.num(40), b.arith('MULTIPLY', b.get('d'), b.num(2)))])]},
  {name: 'loop until a count', expect: {screen: ['3']},
   blocks: [b.start(1, [b.set('n', b.num(0)),
                        b.until(b.compare('GTE', b.get('n'), b.num(3)), [b.change('n', b.num(1))]),
                        b.screen(b.get('n'))])]},
  {name: 'logic of comparisons', expect: {screen: ['yes']},
   blocks: [b.start(1, [b.set('n', b.num(3)),
                        b.ifElse(b.logic('AND', b.not(b.compare('GT', b.get('n'), b.num(5))), b.compare('EQ', b.get('n'), b.num(3))),
                                 [b.screen(b.text('yes'))], [b.screen(b.text('no'))])])]},
  {name: 'several lines', expect: {screen: ['1', '4', 'end']},
   blocks: [b.start(1, [b.screen(b.num(1)), b.screenAt(2, b.arith('POWER', b.num(2), b.num(2))), b.screenAt(3, b.text('end'))])]},
  // Values are numbers: a text goes on the screen only.
  {name: 'text in a variable', expect: {refused: 'set x to'},
   blocks: [b.start(1, [b.set('x', b.text('abc')), b.screen(b.get('x'))])]},
  {name: 'truth value on the screen', expect: {refused: 'экран: строка 1'},
   blocks: [b.start(1, [b.screen(b.compare('LT', b.num(1), b.num(2)))])]},
  {name: 'second start above the first', expect: {refused: 'Старт задачи 2'},
   blocks: [Object.assign(b.start(2, [b.screen(b.text('two'))]), {y: 0}),
            Object.assign(b.start(1, [b.screen(b.text('one'))]), {y: 400})]},
  {name: 'two start stacks', expect: {refused: 'Старт задачи 2'},
   blocks: [b.start(1, [b.screen(b.text('one'))]), b.start(2, [b.screen(b.text('two'))])]},
];

// What each toolbox row means on a robot that stands in an empty field:
// the toolbox's own numbers, empty inputs filled with 1, conditions true
// (a loop's false), a value block shown on line 1, a truth value choosing
// whether "A" is shown. "waits": the row waits for a press that never comes.
const plain = {
  controls_if: {screen: []}, logic_compare: {screen: ['A']}, logic_operation: {screen: ['A']},
  logic_negate: {screen: []}, logic_boolean: {screen: ['A']}, math_number: {screen: ['0']},
  math_arithmetic: {screen: ['2']}, text: {screen: ['']}, controls_whileUntil: {screen: []},
  variables_set: {screen: []}, math_change: {screen: ['2']}, variables_get: {screen: ['1']},
};
module.exports.meanings = Object.assign({}, plain, {
  ev3_motor_power: {screen: []}, ev3_motor_degrees: {screen: [], motors: {A: 360}},
  ev3_motor_stop: {screen: [], motors: {A: 0}}, ev3_encoder: {screen: ['0']}, ev3_touch: {screen: []},
  ev3_wait_ms: {screen: []}, ev3_wait_touch: {waits: true}, ev3_screen_text: {screen: ['Привет']},
  ev3_beep: {screen: []}, ev3_repeat: {screen: []},
  nxt_motor_power: {screen: []}, nxt_motor_degrees: {screen: [], motors: {A: 360}},
  nxt_motor_stop: {screen: [], motors: {A: 0}}, nxt_encoder: {screen: ['0']}, nxt_touch: {screen: []},
  nxt_wait_ms: {screen: []}, nxt_screen_text: {screen: ['Привет']}, nxt_tone: {screen: []}, nxt_repeat: {screen: []},
});

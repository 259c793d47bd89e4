// Builds motor B at 75 %, then a loop of three 500 ms waits, under the start block.
(function () {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  const number = (v) => { const n = add('math_number'); n.setFieldValue(v, 'NUM'); return n; };
  const motor = add('ev3_motor_power');
  motor.setFieldValue('B', 'PORT');
  motor.getInput('POWER').connection.connect(number(75).outputConnection);
  const loop = add('ev3_repeat');
  loop.getInput('TIMES').connection.connect(number(3).outputConnection);
  const wait = add('ev3_wait_ms');
  wait.getInput('MS').connection.connect(number(500).outputConnection);
  loop.getInput('DO').connection.connect(wait.previousConnection);
  start.nextConnection.connect(motor.previousConnection);
  motor.nextConnection.connect(loop.previousConnection);
  return true;
})()

// Builds: motors B and C at 50 %, a loop of two 500 ms waits, both motors stopped.
(function () {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  const number = (v) => { const n = add('math_number'); n.setFieldValue(v, 'NUM'); return n; };
  const chain = [];
  for (const port of ['B', 'C']) {
    const motor = add('ev3_motor_power');
    motor.setFieldValue(port, 'PORT');
    motor.getInput('POWER').connection.connect(number(50).outputConnection);
    chain.push(motor);
  }
  const loop = add('ev3_repeat');
  loop.getInput('TIMES').connection.connect(number(2).outputConnection);
  const wait = add('ev3_wait_ms');
  wait.getInput('MS').connection.connect(number(500).outputConnection);
  loop.getInput('DO').connection.connect(wait.previousConnection);
  chain.push(loop);
  for (const port of ['B', 'C']) {
    const stop = add('ev3_motor_stop');
    stop.setFieldValue(port, 'PORT');
    chain.push(stop);
  }
  let previous = start;
  for (const block of chain) {
    previous.nextConnection.connect(block.previousConnection);
    previous = block;
  }
  return true;
})()

// SPIKE blocks and their Python: Pybricks for the "pybricks-" hub profiles
// (imports from the studio's Pybricks command catalogue when it sends one),
// the LEGO hub's own modules otherwise, in an async main() run by runloop
// that awaits each motion, wait and tone to its end.
(function (root) {
  'use strict';
  const Blockly = root.Blockly;
  const common = root.KelvarisCodeBlocks;
  const ports = ['A', 'B', 'C', 'D', 'E', 'F'].map((p) => [p, p]);
  const port = {type: 'field_dropdown', name: 'PORT', options: ports};

  Blockly.defineBlocksWithJsonArray([
    common.startBlock,
    common.statement({type: 'spike_motor_run', message0: 'мотор %1 скорость %2 °/с', colour: 210,
                   args0: [port, {type: 'input_value', name: 'SPEED', check: 'Number'}]}),
    common.statement({type: 'spike_motor_angle', message0: 'мотор %1 скорость %2 °/с на %3 °', colour: 210,
                   args0: [port, {type: 'input_value', name: 'SPEED', check: 'Number'},
                           {type: 'input_value', name: 'DEGREES', check: 'Number'}]}),
    common.statement({type: 'spike_motor_stop', message0: 'остановить мотор %1', colour: 210, args0: [port]}),
    {type: 'spike_motor_position', message0: 'угол мотора %1', args0: [port], output: 'Number', colour: 210},
    {type: 'spike_distance', message0: 'расстояние %1', args0: [port], output: 'Number', colour: 160},
    {type: 'spike_reflection', message0: 'отражённый свет %1', args0: [port], output: 'Number', colour: 160},
    {type: 'spike_force_pressed', message0: 'датчик силы %1 нажат', args0: [port], output: 'Boolean', colour: 160},
    common.waitBlock('spike_wait_ms'),
    common.repeatBlock('spike_repeat'),
    common.statement({type: 'spike_display_text', message0: 'показать текст %1', colour: 290,
                   args0: [{type: 'input_value', name: 'TEXT'}]}),
    common.statement({type: 'spike_beep', message0: 'звук %1 Гц %2 мс', colour: 290,
                   args0: [{type: 'field_number', name: 'FREQ', value: 440, min: 20, max: 20000},
                           {type: 'field_number', name: 'MS', value: 200, min: 1}]}),
  ]);

  const gen = common.generator('SPIKE');
  const ORDER = common.install(gen, 'python', gen.variableName);
  const num = (b, name) => gen.valueToCode(b, name, ORDER.NONE) || '0';
  let pybricks = false;
  let catalogue = [];
  let loops = 0;
  const imports = new Set();
  const motors = new Set();
  const devices = {};

  // The imports a Pybricks command of the catalogue names, else our own.
  function need(id, fallback) {
    const entry = catalogue.find((c) => c && c.id === id && Array.isArray(c.imports));
    for (const line of entry ? entry.imports : fallback) imports.add(line);
  }
  const motor = (b) => {
    const p = b.getFieldValue('PORT');
    motors.add(p);
    if (pybricks) need('pybricks.motor', ['from pybricks.pupdevices import Motor', 'from pybricks.parameters import Port']);
    else imports.add('import motor').add('from hub import port');
    return p;
  };
  const device = (b, kind) => {
    const p = b.getFieldValue('PORT');
    devices[p] = kind;
    if (pybricks) imports.add(`from pybricks.pupdevices import ${kind}`).add('from pybricks.parameters import Port');
    else imports.add(kind === 'ForceSensor' ? 'import force_sensor' : kind === 'UltrasonicSensor' ? 'import distance_sensor'
                                                                                               : 'import color_sensor')
      .add('from hub import port');
    return p;
  };
  const wait = (ms) => {
    if (pybricks) {
      need('pybricks.wait', ['from pybricks.tools import wait']);
      return `wait(${ms})\n`;
    }
    imports.add('import runloop');
    return `await runloop.sleep_ms(${ms})\n`;
  };

  const f = gen.forBlock;
  f.tv_start = () => '';
  f.spike_motor_run = (b) => {
    const p = motor(b);
    return pybricks ? `motor_${p}.run(${num(b, 'SPEED')})\n` : `motor.run(port.${p}, ${num(b, 'SPEED')})\n`;
  };
  f.spike_motor_angle = (b) => {
    const p = motor(b);
    return pybricks ? `motor_${p}.run_angle(${num(b, 'SPEED')}, ${num(b, 'DEGREES')})\n`
                    : `await motor.run_for_degrees(port.${p}, ${num(b, 'DEGREES')}, ${num(b, 'SPEED')})\n`;
  };
  f.spike_motor_stop = (b) => {
    const p = motor(b);
    return pybricks ? `motor_${p}.stop()\n` : `motor.stop(port.${p})\n`;
  };
  f.spike_motor_position = (b) => {
    const p = motor(b);
    return [pybricks ? `motor_${p}.angle()` : `motor.relative_position(port.${p})`, ORDER.ATOMIC];
  };
  f.spike_distance = (b) => {
    const p = device(b, 'UltrasonicSensor');
    return [pybricks ? `sensor_${p}.distance()` : `distance_sensor.distance(port.${p})`, ORDER.ATOMIC];
  };
  f.spike_reflection = (b) => {
    const p = device(b, 'ColorSensor');
    return [pybricks ? `sensor_${p}.reflection()` : `color_sensor.reflection(port.${p})`, ORDER.ATOMIC];
  };
  f.spike_force_pressed = (b) => {
    const p = device(b, 'ForceSensor');
    return [pybricks ? `sensor_${p}.pressed()` : `force_sensor.pressed(port.${p})`, ORDER.ATOMIC];
  };
  f.spike_wait_ms = (b) => wait(num(b, 'MS'));
  f.spike_repeat = (b) => `for kv_count${++loops} in range(${num(b, 'TIMES')}):\n` +
    (gen.statementToCode(b, 'DO') || gen.INDENT + 'pass\n');
  f.spike_display_text = (b) => {
    const text = gen.valueToCode(b, 'TEXT', ORDER.NONE) || '""';
    if (pybricks) return `hub.display.text(str(${text}))\n`;
    imports.add('from hub import light_matrix');
    return `light_matrix.write(str(${text}))\n`;
  };
  f.spike_beep = (b) => {
    if (pybricks) return `hub.speaker.beep(${b.getFieldValue('FREQ')}, ${b.getFieldValue('MS')})\n`;
    imports.add('from hub import sound');
    return `await sound.beep(${Math.round(b.getFieldValue('FREQ'))}, ${Math.round(b.getFieldValue('MS'))})\n`;
  };

  function configure(project, robot) {
    pybricks = String((project && project.spikeProfile) || '').startsWith('pybricks-');
    catalogue = robot && Array.isArray(robot.spikeCommands) ? robot.spikeCommands : [];
  }

  function generate(workspace) {
    gen.init(workspace);
    imports.clear();
    motors.clear();
    for (const key of Object.keys(devices)) delete devices[key];
    loops = 0;
    const {body, errors} = common.startBody(gen, workspace);
    if (!body.trim()) return {code: '', errors: errors};
    let setup = '';
    if (pybricks) {
      imports.add('from pybricks.hubs import PrimeHub');
      setup += 'hub = PrimeHub()\n';
      for (const p of [...motors].sort()) setup += `motor_${p} = Motor(Port.${p})\n`;
      for (const p of Object.keys(devices).sort()) setup += `sensor_${p} = ${devices[p]}(Port.${p})\n`;
    }
    const names = gen.variableNames(workspace);
    const vars = names.map((name) => `${name} = 0\n`).join('');
    let program = body;
    if (!pybricks) {
      imports.add('import runloop');
      program = '\nasync def main():\n' + (names.length ? gen.INDENT + 'global ' + names.join(', ') + '\n' : '') +
        gen.prefixLines(body, gen.INDENT) + '\n\nrunloop.run(main())\n';
    }
    const code = [...imports].sort().join('\n') + '\n\n' + setup + vars + (setup || vars ? '\n' : '') + program;
    return {code: code, errors: errors};
  }

  const toolbox = {kind: 'categoryToolbox', contents: [
    {kind: 'category', name: 'Моторы', colour: 210, contents: [
      {kind: 'block', type: 'spike_motor_run', inputs: {SPEED: {shadow: {type: 'math_number', fields: {NUM: 500}}}}},
      {kind: 'block', type: 'spike_motor_angle', inputs: {SPEED: {shadow: {type: 'math_number', fields: {NUM: 500}}},
                                                          DEGREES: {shadow: {type: 'math_number', fields: {NUM: 360}}}}},
      {kind: 'block', type: 'spike_motor_stop'}, {kind: 'block', type: 'spike_motor_position'}]},
    {kind: 'category', name: 'Датчики', colour: 160, contents: [
      {kind: 'block', type: 'spike_distance'}, {kind: 'block', type: 'spike_reflection'},
      {kind: 'block', type: 'spike_force_pressed'}]},
    {kind: 'category', name: 'Ожидание', colour: 120, contents: [
      common.waitItem('spike_wait_ms')]},
    {kind: 'category', name: 'Экран и звук', colour: 290, contents: [
      {kind: 'block', type: 'spike_display_text', inputs: {TEXT: {shadow: {type: 'text', fields: {TEXT: 'Привет'}}}}},
      {kind: 'block', type: 'spike_beep'}]},
  ].concat(common.commonCategories([
    common.repeatItem('spike_repeat')]))};

  root.KelvarisLanguage = {generate: generate, generator: gen, toolbox: toolbox, configure: configure};
})(typeof window !== 'undefined' ? window : globalThis);

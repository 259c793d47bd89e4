// The Arduino Uno robot host of the 2D simulation: JSON lines with the
// studio on stdin and stdout (one compact object a line, at most 1 MiB).
// Arguments: this host's data folder (created here; nothing is written
// outside it).
//
// On "start" it writes the sketch (open editors' buffers over the files) and
// KelvarisPins.h into the data folder, builds it with the kit's arduino-cli
// and, unless compileOnly, runs it on kelvaris-avr-helper (Uno, 16 MHz):
// every 320,000 cycles it sends an "arduinoFrame" (motors from the L298N
// enable duty and IN levels, servos from the GRIP/LIFT pulses) and waits for
// the studio's "arduinoFrameReply" (line sensor 0..100, distance in metres),
// which sets the line pins and the ultrasonic echo.
'use strict';

const fs = require('fs');
const path = require('path');
const {spawn} = require('child_process');
const {writeFileDurably} = require(path.join(__dirname, '..', 'atomic-file.cjs'));

const LINE_LIMIT = 1024 * 1024;
const SOURCE_LIMIT = 16 * 1024 * 1024;
const FREQUENCY = 16000000;
const FRAME_CYCLES = 320000;
const STEP_CYCLES = 160000;
const CYCLES_PER_CM = 58 * 16;      // 58 us of echo per cm at 16 MHz
const ECHO_DELAY_CYCLES = 6400;     // at least 400 us from TRIG low to ECHO high
const MAX_DISTANCE_CM = 400;
const SERVO_MIN_US = 544;
const SERVO_MAX_US = 2400;
const SOURCE_SUFFIXES = ['.ino', '.h', '.hpp', '.c', '.cpp'];

const dataFolder = path.resolve(process.argv[2] || '');
const hostFolder = __dirname;
const installFolder = path.resolve(hostFolder, '..', '..');

// The studio's interface language: KELVARIS_MESSAGES names its file, whose
// "messages" map a Russian text to its translation (looked up exactly, then
// without outer white space); %1, %2 … take the arguments.
const MESSAGES = (() => {
  try {
    const file = process.env.KELVARIS_MESSAGES;
    if (!file || fs.statSync(file).size > 8 * 1024 * 1024) return {};
    const messages = JSON.parse(fs.readFileSync(file, 'utf8')).messages;
    return messages && typeof messages === 'object' ? messages : {};
  } catch (e) {
    return {};
  }
})();

function tr(text, ...args) {
  let found = MESSAGES[text];
  if (typeof found !== 'string' || !found) {
    const core = text.trim();
    const entry = MESSAGES[core];
    found = typeof entry === 'string' && entry ? text.slice(0, text.indexOf(core)) + entry
      + text.slice(text.indexOf(core) + core.length) : text;
  }
  return found.replace(/%(\d)/g, (m, n) => (Number(n) >= 1 && Number(n) <= args.length ? String(args[Number(n) - 1]) : m));
}

function send(message) {
  const text = JSON.stringify(message);
  if (Buffer.byteLength(text) < LINE_LIMIT) process.stdout.write(text + '\n');
}

function log(text) { send({kind: 'log', text}); }

let helper = null;
let finished = false;

function finish(code) {
  if (finished) return;
  finished = true;
  if (helper) {
    try { helper.kill('SIGKILL'); } catch (e) { /* already gone */ }
  }
  process.stdout.write('', () => process.exit(code));
}

function fail(text) {
  send({kind: 'error', text});
  finish(1);
}

// Splits a stream into lines of at most LINE_LIMIT bytes; longer lines are dropped.
function lineReader(stream, onLine) {
  let pending = Buffer.alloc(0);
  let skipping = false;
  stream.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      const end = pending.indexOf(10);
      if (end < 0) {
        if (pending.length > LINE_LIMIT) { pending = Buffer.alloc(0); skipping = true; }
        return;
      }
      const line = pending.subarray(0, end);
      pending = pending.subarray(end + 1);
      if (skipping) { skipping = false; continue; }
      if (line.length > LINE_LIMIT) continue;
      let value;
      try { value = JSON.parse(line.toString('utf8')); } catch (e) { continue; }
      if (value && typeof value === 'object' && !Array.isArray(value)) onLine(value);
    }
  });
}

// --- pins ------------------------------------------------------------------

function loadWiring() {
  const root = JSON.parse(fs.readFileSync(path.join(hostFolder, 'uno-robot-wiring.json'), 'utf8'));
  const digital = Array.from({length: 14}, (_, i) => 'D' + i);
  const analog = Array.from({length: 6}, (_, i) => 'A' + i);
  const pwm = (root.pwm || []).map((p) => (typeof p === 'string' ? p : ''));
  return (root.groups || []).map((g) => ({
    key: String(g.key || ''),
    label: String(g.label || ''),
    signals: (g.signals || []).map((s) => ({
      id: String(s.id || ''), label: String(s.label || ''), pin: String(s.pin || ''),
      constant: String(s.constant || ''), waterConstant: String(s.waterConstant || ''),
      candidates: s.mode === 'pwm' ? pwm : s.mode === 'line' ? analog.concat(digital) : digital.concat(analog),
    })),
  }));
}

// The same rules as the studio's pin table check: absent keys take the default.
function resolvePins(wiring, value) {
  if (value !== undefined && (value === null || typeof value !== 'object' || Array.isArray(value)))
    throw new Error(tr('Некорректная таблица пинов Uno.'));
  const given = value || {};
  const used = new Set();
  const result = {};
  for (const group of wiring) {
    for (const signal of group.signals) {
      const present = Object.prototype.hasOwnProperty.call(given, signal.id);
      const v = given[signal.id];
      const pin = present ? (typeof v === 'string' ? v : '') : signal.pin;
      if ((present && typeof v !== 'string') || (pin && !signal.candidates.includes(pin)))
        throw new Error(tr('Проверь пин «%1» (%2).', signal.label, group.label));
      if (pin && used.has(pin)) throw new Error(tr('Пин %1 уже занят.', pin));
      if (pin) used.add(pin);
      result[signal.id] = pin;
    }
  }
  return result;
}

function pinsHeader(wiring, resolved) {
  let text = '#pragma once\n#include <Arduino.h>\n\nnamespace KelvarisPins {\n';
  for (const group of wiring) {
    for (const signal of group.signals) {
      const pin = resolved[signal.id];
      const number = !pin ? '-1' : pin.startsWith('D') ? pin.slice(1) : pin;
      text += `constexpr int ${signal.constant} = ${number};\n`;
    }
  }
  return text + '}\n';
}

// --- sketch ----------------------------------------------------------------

function isInside(file, folder) {
  return file.startsWith(folder + path.sep);
}

function prepareSketch(source, buffers, header) {
  const sourceFolder = path.dirname(source);
  const main = path.basename(source);
  if (!main.toLowerCase().endsWith('.ino')) throw new Error(tr('Скетч должен быть файлом .ino.'));
  let name = main.slice(0, -4).replace(/[^A-Za-z0-9_]/g, '_');
  if (!/[A-Za-z0-9]/.test(name)) name = 'RobotSketch';
  if (/^[0-9]/.test(name)) name = 'Sketch_' + name;
  const sketchFolder = path.join(dataFolder, 'sketch', name);
  fs.rmSync(path.join(dataFolder, 'sketch'), {recursive: true, force: true});
  fs.mkdirSync(sketchFolder, {recursive: true});
  const own = {};
  for (const [file, text] of Object.entries(buffers || {})) {
    if (typeof text === 'string' && isInside(path.resolve(file), sourceFolder)) own[path.resolve(file)] = text;
  }
  let total = 0;
  for (const entry of fs.readdirSync(sourceFolder, {withFileTypes: true})) {
    if (!entry.isFile()) continue;
    const lower = entry.name.toLowerCase();
    if (!SOURCE_SUFFIXES.some((s) => lower.endsWith(s)) || entry.name === 'KelvarisPins.h') continue;
    const file = path.join(sourceFolder, entry.name);
    if (lower.endsWith('.ino') && entry.name !== main) continue;
    const bytes = file in own ? Buffer.from(own[file], 'utf8') : fs.readFileSync(file);
    total += bytes.length;
    if (total > SOURCE_LIMIT) throw new Error(tr('Исходники скетча превышают 16 МБ.'));
    const target = entry.name === main ? name + '.ino' : entry.name;
    writeFileDurably(path.join(sketchFolder, target), bytes);
  }
  if (!fs.existsSync(path.join(sketchFolder, name + '.ino'))) throw new Error(tr('Файл скетча не найден: %1', source));
  writeFileDurably(path.join(sketchFolder, 'KelvarisPins.h'), header);
  return sketchFolder;
}

function kitFolder() {
  return process.env.KELVARIS_ARDUINO_KIT || path.join(installFolder, 'arduino-sdk');
}

function helperProgram() {
  return process.env.KELVARIS_AVR_HELPER || path.join(installFolder, 'kelvaris-avr-helper');
}

// Compiler search variables of the user's shell would steer avr-gcc to host files.
function compilerEnvironment() {
  const env = Object.assign({}, process.env);
  for (const name of ['CPATH', 'C_INCLUDE_PATH', 'CPLUS_INCLUDE_PATH', 'LIBRARY_PATH', 'GCC_EXEC_PREFIX', 'COMPILER_PATH'])
    delete env[name];
  return env;
}

function build(sketchFolder) {
  return new Promise((resolve, reject) => {
    const kit = kitFolder();
    const config = path.join(dataFolder, 'arduino-cli.json');
    writeFileDurably(config, JSON.stringify({directories: {
      data: path.join(kit, 'data'), user: path.join(kit, 'user'), downloads: path.join(dataFolder, 'downloads')}}));
    const buildFolder = path.join(dataFolder, 'build');
    const child = spawn(path.join(kit, 'bin', 'arduino-cli'),
      ['--config-file', config, '--no-color', 'compile', '--fqbn', 'arduino:avr:uno', '--build-path', buildFolder,
        '--json', sketchFolder], {stdio: ['ignore', 'pipe', 'pipe'], env: compilerEnvironment()});
    let errors = '';
    child.stderr.on('data', (d) => { errors += d.toString('utf8'); if (errors.length > LINE_LIMIT / 2) errors = errors.slice(-LINE_LIMIT / 4); });
    child.stdout.on('data', () => {});
    child.on('error', (e) => reject(new Error(tr('Не удалось запустить arduino-cli: %1', e.message))));
    child.on('close', (code) => {
      const hex = path.join(buildFolder, path.basename(sketchFolder) + '.ino.hex');
      if (code === 0 && fs.existsSync(hex)) resolve(hex);
      else reject(new Error(tr('Ошибка сборки скетча.') + '\n' + errors.trim()));
    });
  });
}

// --- run -------------------------------------------------------------------

class Run {
  constructor(pins) {
    this.pins = pins;
    this.levels = {};          // pin -> bool (driven high)
    this.abs = 0;              // absolute source cycle
    this.frameCycles = 0;
    this.frameId = 0;
    this.high = {};            // pin -> high cycles in this frame
    this.changed = {};         // pin -> cycle of the last level change
    this.rise = {};            // servo pin -> cycle of the last rising edge
    this.width = {};           // servo pin -> last pulse width in us
    this.line = [0, 0, 0, 0, 0];
    this.distanceCm = 0;
    this.echoHigh = false;
    this.echoLeft = 0;         // cycles of echo still to give
    this.trigFall = null;      // cycle at which TRIG fell, echo not yet given
    this.paused = false;
    this.resume = null;
    this.pendingStep = null;
    this.pendingReply = null;
    this.serialText = '';
  }

  inputs() {
    const out = {};
    for (let i = 0; i < 5; ++i) {
      const pin = this.pins['line' + i];
      if (pin) out[pin] = Math.max(0, Math.min(100, Number(this.line[i]) || 0)) * 0.05;
    }
    if (this.pins.echo) out[this.pins.echo] = this.echoHigh ? 5 : 0;
    return out;
  }

  // The outputs snapshot at cycle `at`.
  observe(outputs, at) {
    const watched = [this.pins.leftEnable, this.pins.rightEnable, this.pins.leftIn1, this.pins.leftIn2,
      this.pins.rightIn1, this.pins.rightIn2, this.pins.grip, this.pins.lift, this.pins.trigger];
    for (const pin of watched) {
      if (!pin) continue;
      const level = typeof outputs[pin] === 'number' && outputs[pin] > 2.5;
      const was = !!this.levels[pin];
      if (level === was) continue;
      if (was) this.high[pin] = (this.high[pin] || 0) + (at - (this.changed[pin] ?? this.frameStart()));
      this.changed[pin] = at;
      this.levels[pin] = level;
      if (pin === this.pins.grip || pin === this.pins.lift) {
        if (level) this.rise[pin] = at;
        else if (this.rise[pin] !== undefined) this.width[pin] = (at - this.rise[pin]) * 1e6 / FREQUENCY;
      }
      if (pin === this.pins.trigger && !level && this.pins.echo && this.distanceCm > 0 && !this.echoLeft)
        this.trigFall = at;
    }
  }

  frameStart() { return this.abs - this.frameCycles; }

  duty(pin) {
    if (!pin) return 1; // an unwired enable is the driver's jumper: full speed
    let high = this.high[pin] || 0;
    if (this.levels[pin]) high += this.abs - (this.changed[pin] ?? this.frameStart());
    return this.frameCycles > 0 ? Math.min(1, high / this.frameCycles) : 0;
  }

  motor(enable, in1, in2) {
    const a = in1 ? !!this.levels[in1] : false;
    const b = in2 ? !!this.levels[in2] : false;
    const direction = a === b ? 0 : a ? 1 : -1;
    return Math.round(direction * this.duty(enable) * 1000) / 10;
  }

  servo(pin) {
    if (!pin || this.width[pin] === undefined) return null;
    return Math.max(0, Math.min(1, (this.width[pin] - SERVO_MIN_US) / (SERVO_MAX_US - SERVO_MIN_US)));
  }

  frame() {
    const p = this.pins;
    const message = {kind: 'arduinoFrame',
      motors: [this.motor(p.leftEnable, p.leftIn1, p.leftIn2), this.motor(p.rightEnable, p.rightIn1, p.rightIn2)],
      servos: [this.servo(p.grip), this.servo(p.lift)], cycles: this.frameCycles, id: ++this.frameId};
    const start = this.abs;
    this.high = {};
    for (const pin of Object.keys(this.changed)) this.changed[pin] = start;
    this.frameCycles = 0;
    return message;
  }

  serial(bytes) {
    this.serialText += bytes.toString('latin1');
    let end;
    while ((end = this.serialText.indexOf('\n')) >= 0) {
      log(Buffer.from(this.serialText.slice(0, end).replace(/\r$/, ''), 'latin1').toString('utf8'));
      this.serialText = this.serialText.slice(end + 1);
    }
    if (this.serialText.length > 4096) { log(this.serialText); this.serialText = ''; }
  }

  // Cycles of the next step and the echo level during it.
  nextStep() {
    let cycles = Math.min(STEP_CYCLES, FRAME_CYCLES - this.frameCycles);
    if (this.trigFall !== null && !this.echoLeft) {
      const gap = this.abs - this.trigFall;
      if (gap < ECHO_DELAY_CYCLES) {
        cycles = Math.min(cycles, ECHO_DELAY_CYCLES - gap);
      } else {
        this.trigFall = null;
        this.echoLeft = Math.round(Math.min(this.distanceCm, MAX_DISTANCE_CM) * CYCLES_PER_CM);
      }
    }
    this.echoHigh = this.echoLeft > 0;
    if (this.echoLeft) cycles = Math.min(cycles, this.echoLeft);
    return Math.max(1, cycles);
  }
}

function runHelper(hex, pins) {
  const run = new Run(pins);
  const program = helperProgram();
  helper = spawn(program, ['--elf', hex, '--board', 'uno', '--frequency', String(FREQUENCY)],
    {stdio: ['pipe', 'pipe', 'pipe']});
  helper.on('error', (e) => fail(tr('Не удалось запустить симулятор AVR: %1', e.message)));
  helper.stderr.on('data', () => {});
  helper.stdin.on('error', () => {});
  let stepCycles = 0;
  let stepStart = 0;

  const writeHelper = (message) => helper.stdin.write(JSON.stringify(message) + '\n');

  const step = () => {
    if (finished) return;
    if (run.paused) { run.resume = step; return; }
    stepCycles = run.nextStep();
    stepStart = run.abs;
    // The inputs hold for the whole step, so the helper answers its own pin
    // exchanges with them and only reports them ("io-log").
    writeHelper({op: 'step', cycles: stepCycles, inputs: run.inputs(), reactive: true, ioLog: true});
  };

  const afterStep = () => {
    if (run.echoLeft) run.echoLeft = Math.max(0, run.echoLeft - stepCycles);
    if (run.frameCycles >= FRAME_CYCLES) {
      const frame = run.frame();
      run.pendingReply = frame.id;
      send(frame);
      return; // the reply continues
    }
    step();
  };

  run.onReply = (reply) => {
    if (run.pendingReply === null) return;
    if (reply.id !== undefined && reply.id !== run.pendingReply) return;
    run.pendingReply = null;
    if (Array.isArray(reply.line)) run.line = reply.line.slice(0, 5);
    run.distanceCm = typeof reply.distance === 'number' && isFinite(reply.distance) ? Math.max(0, reply.distance * 100) : 0;
    step();
  };

  lineReader(helper.stdout, (event) => {
    switch (event.event) {
      case 'ready':
        send({kind: 'started'});
        step();
        break;
      case 'io': {
        const request = event.request || {};
        const at = typeof request.cycle === 'number' ? request.cycle : run.abs;
        run.observe(request.outputs || {}, at);
        writeHelper({op: 'io-reply', requestId: event.requestId, inputs: run.inputs()});
        break;
      }
      case 'io-log':
        for (const request of Array.isArray(event.requests) ? event.requests : []) {
          const at = typeof request.cycle === 'number' ? request.cycle : run.abs;
          run.observe(request.outputs || {}, at);
        }
        break;
      case 'step': {
        const total = typeof event.totalCycles === 'number' ? event.totalCycles : stepCycles;
        run.abs = stepStart + total;
        run.frameCycles += total;
        run.observe(event.outputs || {}, run.abs);
        if (typeof event.serial === 'string' && event.serial) run.serial(Buffer.from(event.serial, 'base64'));
        afterStep();
        break;
      }
      case 'error':
        fail(String(event.message || tr('Ошибка симулятора AVR.')));
        break;
      default:
        break;
    }
  });
  helper.on('close', (code) => {
    if (run.serialText) { log(run.serialText); run.serialText = ''; }
    if (!finished) {
      if (code === 0) finish(0);
      else fail(tr('Симулятор AVR завершился с ошибкой.'));
    }
  });
  return run;
}

// --- studio messages -------------------------------------------------------

let started = false;
let run = null;
let pausedBeforeRun = false;

async function start(message) {
  if (started) return;
  started = true;
  try {
    fs.mkdirSync(dataFolder, {recursive: true});
    if (typeof message.source !== 'string' || !message.source) throw new Error(tr('Не указан скетч.'));
    const wiring = loadWiring();
    const pins = resolvePins(wiring, message.pins);
    const sketchFolder = prepareSketch(path.resolve(message.source), message.buffers, pinsHeader(wiring, pins));
    log(tr('Сборка скетча для Arduino Uno…'));
    const hex = await build(sketchFolder);
    send({kind: 'compiled'});
    if (message.compileOnly) { finish(0); return; }
    if (finished) return;
    run = runHelper(hex, pins);
    run.paused = pausedBeforeRun;
  } catch (e) {
    fail(e.message);
  }
}

lineReader(process.stdin, (message) => {
  switch (message.kind) {
    case 'start':
      start(message);
      break;
    case 'pause':
      if (!run) { pausedBeforeRun = !!message.value; break; }
      run.paused = !!message.value;
      if (!run.paused && run.resume) { const next = run.resume; run.resume = null; next(); }
      break;
    case 'arduinoFrameReply':
      if (run && run.onReply) run.onReply(message);
      break;
    case 'stop':
      finish(0);
      break;
    default:
      break;
  }
});
process.stdin.on('end', () => finish(0));

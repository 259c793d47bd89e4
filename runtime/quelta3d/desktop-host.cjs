// The 3D simulation's desktop host: JSON lines with the studio on stdin and
// stdout (one compact object a line, at most 64 MiB each way).
// Arguments: front-end folder, data folder, Python interpreter, scratch folder.
//
// A robot program runs here: the page asks "runProgram" (robot, program,
// motor ports), the host asks the studio for a desktop build
// ("buildEv3ForScene") and runs the executable against a small line server
// of its own (HELLO, motor, encoder and clock commands), moving the robot
// and telling the page its pose.
'use strict';

const net = require('net');
const path = require('path');
const crypto = require('crypto');
const {spawn} = require('child_process');

const LIMIT = 64 * 1024 * 1024;
const [frontendFolder, dataFolder, python, scratchFolder] = process.argv.slice(2);

function send(message) {
  const text = JSON.stringify(message);
  if (Buffer.byteLength(text) <= LIMIT) process.stdout.write(text + '\n');
}

// What the front-end may build scenes from; the studio adds the project.
const library = {
  host: 'kelvaris-desktop-host',
  version: 1,
  folders: {frontend: frontendFolder || '', data: dataFolder || '', scratch: scratchFolder || ''},
  python: python || '',
  robots: [],
};

// Robots that run programs: pose in mm and degrees, motors by port letter.
const WHEEL_MM = 56;
const TRACK_MM = 120;
const MAX_DEG_PER_S = 1000;
const robots = new Map();
const started = Date.now();
const now = () => Date.now() - started;

function step(robot) {
  const t = now();
  const dt = (t - robot.time) / 1000;
  robot.time = t;
  if (dt <= 0) return;
  for (const m of Object.values(robot.motors)) m.degrees += m.power / 100 * MAX_DEG_PER_S * dt;
  const speed = (letter) => (robot.motors[letter] ? robot.motors[letter].power / 100 * MAX_DEG_PER_S : 0);
  const mm = (deg) => deg / 360 * Math.PI * WHEEL_MM;
  const left = mm(speed(robot.left)) * dt;
  const right = mm(speed(robot.right)) * dt;
  const heading = robot.heading * Math.PI / 180;
  robot.x += (left + right) / 2 * Math.cos(heading);
  robot.y += (left + right) / 2 * Math.sin(heading);
  robot.heading += (right - left) / TRACK_MM * 180 / Math.PI;
}

function motor(robot, letter) {
  if (!robot.motors[letter]) robot.motors[letter] = {power: 0, degrees: 0};
  return robot.motors[letter];
}

// One command line of a program: the answer line.
function answer(robot, fields) {
  step(robot);
  const [name, ...args] = fields.map((f) => decodeURIComponent(f));
  switch (name) {
  case 'time': return 'OK\t' + now();
  case 'motor': case 'motor_speed': motor(robot, args[0]).power = Math.max(-100, Math.min(100, Number(args[1]) || 0));
    return 'OK';
  case 'motor_stop': motor(robot, args[0]).power = 0; return 'OK';
  case 'stop_all': for (const m of Object.values(robot.motors)) m.power = 0; return 'OK';
  case 'encoder': return 'OK\t' + Math.round(motor(robot, args[0]).degrees);
  case 'encoder_reset': motor(robot, args[0]).degrees = 0; return 'OK';
  case 'motor_busy': return 'OK\t' + (motor(robot, args[0]).power !== 0 ? '1' : '0');
  default: return 'OK\t0';
  }
}

const token = crypto.randomBytes(12).toString('hex');
const server = net.createServer((socket) => {
  let robot = null;
  let buffer = '';
  socket.setNoDelay(true);
  socket.on('data', (chunk) => {
    buffer += chunk.toString('utf8');
    let feed;
    while ((feed = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, feed).replace(/\r$/, '');
      buffer = buffer.slice(feed + 1);
      const fields = line.split('\t');
      if (!robot) {
        robot = fields[0] === 'HELLO' && fields[1] === token ? [...robots.values()].find((r) => String(r.number) === fields[2])
                                                            : null;
        socket.write(robot ? 'OK\n' : 'ERR\tgreeting\n');
        if (!robot) socket.destroy();
        continue;
      }
      socket.write(answer(robot, fields) + '\n');
    }
  });
  socket.on('error', () => {});
});
server.listen(0, '127.0.0.1');

let requests = 0;
const pending = new Map();
let numbers = 0;

function pose(robot) {
  send({type: 'scene', message: {kind: 'robotPose', robotId: robot.id, x: robot.x, y: robot.y, heading: robot.heading}});
}

function runProgram(m) {
  const id = 'build-' + (++requests);
  const ports = Array.isArray(m.ports) ? m.ports : [2, 3];
  const letter = (p) => String.fromCharCode(64 + Number(p));
  const robot = robots.get(m.robotId) || {id: String(m.robotId || 'robot-1'), number: ++numbers, x: 0, y: 0, heading: 0};
  Object.assign(robot, {left: letter(ports[0]), right: letter(ports[1]), motors: {}, time: now()});
  robots.set(robot.id, robot);
  pending.set(id, robot);
  send({type: 'request', id: id, action: 'buildEv3ForScene',
        data: {path: m.path, ports: ports, motorTypes: m.motorTypes || {}, devices: m.devices || {}, robotId: robot.id}});
}

function built(robot, result) {
  if (!result || !result.executable) {
    send({type: 'scene', message: {kind: 'programError', robotId: robot.id, text: (result && result.error) || ''}});
    return;
  }
  const child = spawn(result.executable, [], {
    cwd: path.dirname(result.executable),
    stdio: ['ignore', 'ignore', 'ignore'],
    env: Object.assign({}, process.env, {PELLAMY_HOST: '127.0.0.1', PELLAMY_PORT: String(server.address().port),
                                         PELLAMY_TOKEN: token, PELLAMY_ROBOT: String(robot.number)}),
  });
  robot.child = child;
  const timer = setInterval(() => { step(robot); pose(robot); }, 50);
  send({type: 'scene', message: {kind: 'programStarted', robotId: robot.id}});
  child.on('exit', (code) => {
    clearInterval(timer);
    for (const m of Object.values(robot.motors)) m.power = 0;
    step(robot);
    pose(robot);
    send({type: 'scene', message: {kind: 'programFinished', robotId: robot.id, code: code}});
  });
  child.on('error', () => {});
}

let visible = true;
function handle(message) {
  switch (message.type) {
  case 'boot': send({type: 'boot', state: library}); break;
  case 'visibility': visible = !!message.visible; break;
  case 'response':
    if (pending.has(message.id)) {
      const robot = pending.get(message.id);
      pending.delete(message.id);
      built(robot, message.result);
    }
    break;
  case 'scene':
    if (message.message && message.message.kind === 'ready') send({type: 'scene', message: {kind: 'hostReady', visible}});
    else if (message.message && message.message.kind === 'runProgram') runProgram(message.message);
    break;
  default: break;
  }
}

let buffer = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  let feed;
  while ((feed = buffer.indexOf(10)) >= 0) {
    const line = buffer.subarray(0, feed);
    buffer = buffer.subarray(feed + 1);
    if (line.length > LIMIT) continue;
    let message = null;
    try { message = JSON.parse(line.toString('utf8')); } catch (e) { message = null; }
    if (message && typeof message === 'object' && !Array.isArray(message)) handle(message);
  }
  if (buffer.length > LIMIT) buffer = Buffer.alloc(0);
});
process.stdin.on('end', () => {
  for (const robot of robots.values()) if (robot.child) robot.child.kill();
  process.exit(0);
});

server.on('listening', () => send({type: 'ready'}));

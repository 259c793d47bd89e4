// The 3D simulation's desktop host: JSON lines with the studio on stdin and
// stdout (one compact object a line, at most 64 MiB each way).
// Arguments: front-end folder, data folder, Python interpreter, scratch folder.
'use strict';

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

let visible = true;
function handle(message) {
  switch (message.type) {
  case 'boot': send({type: 'boot', state: library}); break;
  case 'visibility': visible = !!message.visible; break;
  case 'scene':
    if (message.message && message.message.kind === 'ready') send({type: 'scene', message: {kind: 'hostReady', visible}});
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
process.stdin.on('end', () => process.exit(0));

send({type: 'ready'});

// A desktop host that tests the studio's framing: two requests in one
// write, one split over two writes, one of exactly 64 MiB and one a byte
// longer (skipped), then a last one; the ids answered come back in a
// "fatal" line. Node's stdout to a pipe is asynchronous, so each write is
// queued in order.
'use strict';
const LIMIT = 64 * 1024 * 1024;
const request = (id, extra) => JSON.stringify(Object.assign({type: 'request', id, action: 'none', data: {}}, extra || {}));
function padded(id, length) {
  const base = request(id, {pad: ''});
  return base.slice(0, -2) + 'x'.repeat(length - base.length) + '"}';
}
const answered = [];
let buffer = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  buffer += chunk;
  let feed;
  while ((feed = buffer.indexOf('\n')) >= 0) {
    const m = JSON.parse(buffer.slice(0, feed));
    buffer = buffer.slice(feed + 1);
    if (m.type !== 'response') continue;
    answered.push(m.id + (m.result === null ? '' : '=' + JSON.stringify(m.result)));
    if (m.id === 6) process.stdout.write(JSON.stringify({type: 'fatal', text: 'ids:' + answered.join(',')}) + '\n');
  }
});
process.stdout.write(request(1) + '\n' + request(2, {action: 'fullscreen', data: {enabled: true}}) + '\n');
const split = request(3) + '\n';
process.stdout.write(split.slice(0, 10), () => setTimeout(() => {
  process.stdout.write(split.slice(10));
  process.stdout.write(padded(4, LIMIT) + '\n');
  process.stdout.write(padded(5, LIMIT + 1) + '\n');
  process.stdout.write(request(6) + '\n');
}, 20));

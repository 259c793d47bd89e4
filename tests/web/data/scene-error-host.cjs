// A desktop host that reports a program's run error right after "ready".
'use strict';
const send = (m) => process.stdout.write(JSON.stringify(m) + '\n');
send({type: 'ready'});
send({type: 'scene', message: {kind: 'error', robotId: 'r', native: {phase: 'runtime', path: '/p/a.cpp', log: 'boom'}}});
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));

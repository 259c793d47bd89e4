// A desktop host that writes more than 64 MiB without a line feed; the
// studio must end it.
'use strict';
const chunk = 'x'.repeat(1024 * 1024);
for (let i = 0; i <= 64; ++i) process.stdout.write(chunk);
setInterval(() => {}, 1000);

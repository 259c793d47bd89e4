// The one writer of the Node scripts: a temporary file beside the target,
// written and synced, one rename, then the folder synced; each step checked
// (an error is thrown, and a temporary file left behind is removed).

'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// Syncs a folder's entries, so a rename or a new file in it survives a crash; a
// file system that cannot sync a folder (EINVAL) counts as synced.
function syncFolder(folder) {
  const fd = fs.openSync(folder, 'r');
  try {
    fs.fsyncSync(fd);
  } catch (error) {
    if (error.code !== 'EINVAL') throw error;
  } finally {
    fs.closeSync(fd);
  }
}

// Renames from to to, then syncs the folder of each.
function renameDurably(from, to) {
  fs.renameSync(from, to);
  syncFolder(path.dirname(to));
  if (path.dirname(path.resolve(from)) !== path.dirname(path.resolve(to)))
    syncFolder(path.dirname(from));
}

// A new file written piece by piece: write(bytes), then commit() syncs the file
// and its folder, or discard() removes it. It fails if the file exists.
function createFileDurably(file, mode = 0o644) {
  const fd = fs.openSync(file, 'wx', mode);
  let open = true;
  const close = () => {
    if (open) {
      open = false;
      fs.closeSync(fd);
    }
  };
  return {
    write(bytes) {
      for (let done = 0; done < bytes.length;)
        done += fs.writeSync(fd, bytes, done);
    },
    commit() {
      try {
        fs.fsyncSync(fd);
      } finally {
        close();
      }
      syncFolder(path.dirname(file));
    },
    discard() {
      close();
      fs.rmSync(file, { force: true });
    },
  };
}

// Replaces file by data (a string or bytes).
function writeFileDurably(file, data, mode = 0o644) {
  const temporary = `${file}.tmp-${process.pid}-${crypto.randomBytes(4).toString('hex')}`;
  const fd = fs.openSync(temporary, 'wx', mode);
  try {
    try {
      fs.writeFileSync(fd, data);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  syncFolder(path.dirname(file));
}

module.exports = { createFileDurably, renameDurably, syncFolder, writeFileDurably };

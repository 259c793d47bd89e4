#!/usr/bin/env node
// Kelvaris desktop updater.
//
//   node desktop-update.cjs <version> <work folder> <studio pid> <language> check|download|install
//
// Replies go to standard output, one compact JSON object a line:
//   check     {"status":"current"} or {"status":"new","version","size","notes"}
//   download  {"percent":n} lines, then {"status":"ready"} or {"status":"not-ready","reason"}
//   install   nothing (run detached with its output on the null device)
//
// Settings come from desktop-update.json beside this script:
//   "source"     the update folder: an https:// address, or a local folder
//   "publicKey"  the Ed25519 public key (PEM) that signs packages; relative
//                paths are taken from this script's folder
//   "waitForExitSeconds"  how long install waits for the studio to end
//
// The update folder holds latest.json:
//   {"version":"1.1.0","notes":"…","package":"Kelvaris-1.1.0.tar.gz",
//    "size":12345,"sha256":"<hex>","signature":"Kelvaris-1.1.0.tar.gz.sig"}
// and the package with its detached signature (64 bytes, raw or base64) made
// over the statement built by updateStatement(). Nothing is installed unless the
// package matches its size, its SHA-256 and that signature; the check is made
// after the download and again right before the install.

'use strict';

const crypto = require('crypto');
const fs = require('fs');
const https = require('https');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { createFileDurably, renameDurably, syncFolder, writeFileDurably } =
  require(path.join(__dirname, '..', 'runtime', 'atomic-file.cjs'));

const MANIFEST_LIMIT = 1024 * 1024;
const SIGNATURE_LIMIT = 4096;
const PACKAGE_LIMIT = 4 * 1024 * 1024 * 1024;
const REQUEST_TIMEOUT_MS = 30000;
const MAX_REDIRECTS = 5;

const scriptDir = __dirname;
const appDir = path.dirname(scriptDir);

function reply(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

class UpdateError extends Error {
  constructor(reason, message) {
    super(message || reason);
    this.reason = reason;
  }
}

function readSettings() {
  const file = path.join(scriptDir, 'desktop-update.json');
  let settings = {};
  try {
    settings = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    throw new UpdateError('settings', `cannot read ${file}: ${error.message}`);
  }
  if (typeof settings.source !== 'string' || settings.source === '')
    throw new UpdateError('settings', 'no update source');
  const keyFile = typeof settings.publicKey === 'string' && settings.publicKey !== ''
    ? path.resolve(scriptDir, settings.publicKey)
    : path.join(scriptDir, 'desktop-update-key.pem');
  const wait = Number(settings.waitForExitSeconds);
  return {
    source: settings.source,
    keyFile,
    waitForExitMs: (Number.isFinite(wait) && wait > 0 ? wait : 120) * 1000,
  };
}

function loadPublicKey(keyFile) {
  let key;
  try {
    key = crypto.createPublicKey(fs.readFileSync(keyFile));
  } catch (error) {
    throw new UpdateError('key', `cannot read the public key ${keyFile}: ${error.message}`);
  }
  if (key.asymmetricKeyType !== 'ed25519')
    throw new UpdateError('key', 'the public key is not an Ed25519 key');
  return key;
}

function compareVersions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); ++i) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d !== 0)
      return d < 0 ? -1 : 1;
  }
  return 0;
}

function validateManifest(manifest) {
  if (!manifest || typeof manifest !== 'object' || Array.isArray(manifest))
    throw new UpdateError('manifest', 'latest.json is not an object');
  const { version, package: name, size, sha256 } = manifest;
  if (typeof version !== 'string' || !/^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$/.test(version))
    throw new UpdateError('manifest', 'bad version');
  const safeName = (n) => typeof n === 'string' && /^[A-Za-z0-9][A-Za-z0-9._-]{0,200}$/.test(n);
  if (!safeName(name))
    throw new UpdateError('manifest', 'bad package name');
  const signature = manifest.signature === undefined ? `${name}.sig` : manifest.signature;
  if (!safeName(signature))
    throw new UpdateError('manifest', 'bad signature name');
  if (!Number.isSafeInteger(size) || size <= 0 || size > PACKAGE_LIMIT)
    throw new UpdateError('manifest', 'bad size');
  if (typeof sha256 !== 'string' || !/^[0-9a-f]{64}$/.test(sha256))
    throw new UpdateError('manifest', 'bad sha256');
  const notes = typeof manifest.notes === 'string' ? manifest.notes : '';
  return { version, package: name, signature, size, sha256, notes };
}

// The text the release key signs: it binds the package to its version and name.
function updateStatement(manifest) {
  return Buffer.from(
    'Kelvaris desktop update\n' +
    `version: ${manifest.version}\n` +
    `file: ${manifest.package}\n` +
    `size: ${manifest.size}\n` +
    `sha256: ${manifest.sha256}\n`, 'utf8');
}

function decodeSignature(bytes) {
  if (bytes.length === 64)
    return bytes;
  const text = bytes.toString('ascii').trim();
  if (/^[A-Za-z0-9+/]+={0,2}$/.test(text)) {
    const decoded = Buffer.from(text, 'base64');
    if (decoded.length === 64)
      return decoded;
  }
  throw new UpdateError('signature', 'the signature is not 64 bytes');
}

function sha256File(file) {
  const hash = crypto.createHash('sha256');
  const fd = fs.openSync(file, 'r');
  try {
    const buffer = Buffer.alloc(1 << 20);
    let n;
    while ((n = fs.readSync(fd, buffer, 0, buffer.length, null)) > 0)
      hash.update(buffer.subarray(0, n));
  } finally {
    fs.closeSync(fd);
  }
  return hash.digest('hex');
}

// Size, digest and signature of a package file; throws when any does not match.
function verifyPackage(file, signatureBytes, manifest, publicKey) {
  const stat = fs.lstatSync(file);
  if (!stat.isFile() || stat.size !== manifest.size)
    throw new UpdateError('size', 'the package size does not match');
  if (sha256File(file) !== manifest.sha256)
    throw new UpdateError('digest', 'the package digest does not match');
  const signature = decodeSignature(signatureBytes);
  if (!crypto.verify(null, updateStatement(manifest), publicKey, signature))
    throw new UpdateError('signature', 'the package signature does not verify');
}

// ---- sources: https:// or a local folder -------------------------------------------

function isRemote(source) {
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(source) && !/^file:\/\//i.test(source);
}

function localPath(source, name) {
  const folder = /^file:\/\//i.test(source) ? new URL(source).pathname : source;
  return path.join(folder, name);
}

function remoteUrl(source, name) {
  const base = source.endsWith('/') ? source : source + '/';
  const url = new URL(name, base);
  if (url.protocol !== 'https:')
    throw new UpdateError('source', 'updates are only fetched over https');
  return url;
}

function request(url, redirects) {
  return new Promise((resolve, reject) => {
    if (url.protocol !== 'https:')
      return reject(new UpdateError('source', 'updates are only fetched over https'));
    const req = https.get(url, { timeout: REQUEST_TIMEOUT_MS }, (res) => {
      if (res.statusCode >= 300 && res.statusCode < 400 && res.headers.location) {
        res.resume();
        if (redirects >= MAX_REDIRECTS)
          return reject(new UpdateError('source', 'too many redirects'));
        return resolve(request(new URL(res.headers.location, url), redirects + 1));
      }
      if (res.statusCode !== 200) {
        res.resume();
        return reject(new UpdateError('source', `HTTP ${res.statusCode} for ${url}`));
      }
      resolve(res);
    });
    req.on('timeout', () => req.destroy(new UpdateError('source', 'the request timed out')));
    req.on('error', reject);
  });
}

// A stream of the named file of the update folder, with its announced length when known.
async function openSource(source, name) {
  if (isRemote(source)) {
    const res = await request(remoteUrl(source, name), 0);
    const length = Number(res.headers['content-length']);
    return { stream: res, length: Number.isFinite(length) ? length : -1 };
  }
  const file = localPath(source, name);
  const stat = fs.statSync(file);
  if (!stat.isFile())
    throw new UpdateError('source', `${file} is not a file`);
  return { stream: fs.createReadStream(file), length: stat.size };
}

async function fetchSmall(source, name, limit) {
  const { stream, length } = await openSource(source, name);
  if (length > limit) {
    stream.destroy();
    throw new UpdateError('source', `${name} is too large`);
  }
  const chunks = [];
  let total = 0;
  for await (const chunk of stream) {
    total += chunk.length;
    if (total > limit) {
      stream.destroy();
      throw new UpdateError('source', `${name} is too large`);
    }
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

async function downloadTo(source, name, target, expectedSize) {
  const { stream, length } = await openSource(source, name);
  if (length > expectedSize) {
    stream.destroy();
    throw new UpdateError('size', 'the package is larger than announced');
  }
  const file = createFileDurably(target, 0o600);
  let total = 0;
  let lastPercent = -1;
  try {
    for await (const chunk of stream) {
      total += chunk.length;
      if (total > expectedSize) {
        stream.destroy();
        throw new UpdateError('size', 'the package is larger than announced');
      }
      file.write(chunk);
      const percent = Math.floor((total * 100) / expectedSize);
      if (percent !== lastPercent) {
        lastPercent = percent;
        reply({ percent });
      }
    }
    file.commit();
  } catch (error) {
    file.discard();
    throw error;
  }
}

// ---- durable writes --------------------------------------------------------------

// Syncs, below target, every file and folder that the copy from source put there.
function syncCopied(source, target) {
  for (const entry of fs.readdirSync(source, { withFileTypes: true })) {
    const full = path.join(target, entry.name);
    if (entry.isDirectory()) {
      syncCopied(path.join(source, entry.name), full);
    } else if (entry.isFile()) {
      const fd = fs.openSync(full, 'r');
      try {
        fs.fsyncSync(fd);
      } finally {
        fs.closeSync(fd);
      }
    }
  }
  syncFolder(target);
}

// ---- commands ----------------------------------------------------------------------

function workFiles(workDir) {
  return {
    manifest: path.join(workDir, 'manifest.json'),
    partial: path.join(workDir, 'package.part'),
    package: path.join(workDir, 'update-package'),
    signature: path.join(workDir, 'update-package.sig'),
    staging: path.join(workDir, 'staging'),
  };
}

async function check(settings, currentVersion, workDir) {
  const bytes = await fetchSmall(settings.source, 'latest.json', MANIFEST_LIMIT);
  let parsed;
  try {
    parsed = JSON.parse(bytes.toString('utf8'));
  } catch (error) {
    throw new UpdateError('manifest', 'latest.json is not JSON');
  }
  const manifest = validateManifest(parsed);
  writeFileDurably(workFiles(workDir).manifest, JSON.stringify(manifest), 0o600);
  if (compareVersions(manifest.version, currentVersion) <= 0)
    return reply({ status: 'current' });
  reply({ status: 'new', version: manifest.version, size: manifest.size, notes: manifest.notes });
}

function savedManifest(workDir) {
  return validateManifest(JSON.parse(fs.readFileSync(workFiles(workDir).manifest, 'utf8')));
}

async function download(settings, workDir) {
  const files = workFiles(workDir);
  const publicKey = loadPublicKey(settings.keyFile);
  const manifest = savedManifest(workDir);
  for (const file of [files.partial, files.package, files.signature])
    fs.rmSync(file, { force: true });
  try {
    await downloadTo(settings.source, manifest.package, files.partial, manifest.size);
    const signature = await fetchSmall(settings.source, manifest.signature, SIGNATURE_LIMIT);
    verifyPackage(files.partial, signature, manifest, publicKey);
    writeFileDurably(files.signature, signature, 0o600);
    renameDurably(files.partial, files.package);
  } catch (error) {
    fs.rmSync(files.partial, { force: true });
    if (error instanceof UpdateError && ['size', 'digest', 'signature'].includes(error.reason)) {
      process.stderr.write(`desktop-update: ${error.message}\n`);
      return reply({ status: 'not-ready', reason: error.reason });
    }
    throw error;
  }
  reply({ status: 'ready' });
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

async function waitForExit(pid, limitMs) {
  const deadline = Date.now() + limitMs;
  while (pid > 0 && isRunning(pid)) {
    if (Date.now() > deadline)
      throw new UpdateError('busy', 'the studio did not end');
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

function restartStudio(failed) {
  const env = { ...process.env };
  delete env.KELVARIS_UNIX_UPDATE_FAILED;
  if (failed)
    env.KELVARIS_UNIX_UPDATE_FAILED = '1';
  const program = path.join(appDir, 'Kelvaris');
  try {
    const child = spawn(program, [], { cwd: appDir, env, detached: true, stdio: 'ignore' });
    child.on('error', () => {});
    child.unref();
  } catch (error) {
    process.stderr.write(`desktop-update: cannot restart ${program}: ${error.message}\n`);
  }
}

async function install(workDir, pid) {
  const files = workFiles(workDir);
  let failed = true;
  let settings = null;
  try {
    settings = readSettings();
  } catch (error) {
    process.stderr.write(`desktop-update: ${error.message}\n`);
  }
  try {
    await waitForExit(pid, settings ? settings.waitForExitMs : 120000);
  } catch (error) {
    // The studio is still running: leave it alone and install nothing.
    process.stderr.write(`desktop-update: ${error.message}\n`);
    fs.rmSync(workDir, { recursive: true, force: true });
    return;
  }
  try {
    if (!settings)
      throw new UpdateError('settings', 'no settings');
    const publicKey = loadPublicKey(settings.keyFile);
    const manifest = savedManifest(workDir);
    // The work folder stood open while the user decided: verify once more.
    verifyPackage(files.package, fs.readFileSync(files.signature), manifest, publicKey);
    fs.rmSync(files.staging, { recursive: true, force: true });
    fs.mkdirSync(files.staging, { mode: 0o700 });
    const tar = spawnSync('tar', ['-xzf', files.package, '-C', files.staging, '--no-same-owner'],
                          { stdio: 'ignore' });
    if (tar.status !== 0)
      throw new UpdateError('unpack', 'the package could not be unpacked');
    if (!fs.statSync(path.join(files.staging, 'Kelvaris'), { throwIfNoEntry: false })?.isFile())
      throw new UpdateError('unpack', 'the package holds no studio program');
    fs.cpSync(files.staging, appDir, { recursive: true, force: true });
    syncCopied(files.staging, appDir);
    failed = false;
  } catch (error) {
    process.stderr.write(`desktop-update: ${error.message}\n`);
  }
  restartStudio(failed);
  fs.rmSync(workDir, { recursive: true, force: true });
}

async function main(argv) {
  if (argv.length !== 5) {
    process.stderr.write('usage: desktop-update.cjs <version> <work folder> <pid> <language> <command>\n');
    return 2;
  }
  const [currentVersion, workDir, pidText, , command] = argv;
  const pid = /^[0-9]+$/.test(pidText) ? Number(pidText) : 0;
  if (command === 'install')
    await install(workDir, pid);
  else if (command === 'check')
    await check(readSettings(), currentVersion, workDir);
  else if (command === 'download')
    await download(readSettings(), workDir);
  else
    throw new UpdateError('usage', `unknown command ${command}`);
  return 0;
}

if (require.main === module) {
  main(process.argv.slice(2)).then(
    (code) => { process.exitCode = code; },
    (error) => {
      process.stderr.write(`desktop-update: ${error.message}\n`);
      process.exitCode = 1;
    });
}

module.exports = { updateStatement, validateManifest, compareVersions };

'use strict';
// Turns three's two ES modules (three.core.js and three.module.js, which
// imports the core) into one classic script that sets window.THREE, so the 3D
// page loads it from a local file without module loading.
// Usage: node bundle-three.cjs <three/build folder> <output file>

const fs = require('fs');
const path = require('path');

// "a as b, c" → [[a, b], [c, c]]
function specifiers(list) {
  return list.split(',').map((s) => s.trim()).filter(Boolean).map((s) => {
    const m = /^([\w$]+)(?:\s+as\s+([\w$]+))?$/.exec(s);
    if (!m) throw new Error('unexpected specifier: ' + s);
    return [m[1], m[2] || m[1]];
  });
}

// Replaces every top-level import/export statement of a module text; each is
// handed the specifier list and the module it names (or null).
function rewrite(text, onImport, onExport) {
  let imports = 0;
  const out = text.replace(/^(import|export)\s*\{([^}]*)\}\s*(?:from\s*'([^']+)')?\s*;?[ \t]*$/gm,
    (all, keyword, list, from) => {
      if (keyword === 'import') {
        ++imports;
        return onImport(specifiers(list), from);
      }
      return onExport(specifiers(list), from || null);
    });
  if (/^\s*(import|export)\b/m.test(out))
    throw new Error('a module statement was left');
  return {text: out, imports};
}

function bundle(folder) {
  const core = fs.readFileSync(path.join(folder, 'three.core.js'), 'utf8');
  const main = fs.readFileSync(path.join(folder, 'three.module.js'), 'utf8');
  const coreExports = [];
  const coreBody = rewrite(core, () => { throw new Error('the core imports'); },
    (names, from) => {
      if (from) throw new Error('the core re-exports');
      coreExports.push(...names);
      return '';
    }).text;
  const mainExports = [];
  const mainBody = rewrite(main,
    (names, from) => {
      if (from !== './three.core.js') throw new Error('unexpected import from ' + from);
      return 'const {' + names.map(([n, local]) => n + ': ' + local).join(', ') + '} = core;';
    },
    (names, from) => {
      if (from && from !== './three.core.js') throw new Error('unexpected re-export from ' + from);
      for (const [n, exported] of names)
        mainExports.push(from ? exported + ': core.' + n : exported + ': ' + n);
      return '';
    }).text;
  return '/* three.js, MIT licence, Copyright 2010-2026 Three.js Authors; bundled for the 3D page */\n' +
    '(function (global) {\n\'use strict\';\n' +
    'const core = (function () {\n\'use strict\';\n' + coreBody +
    '\nreturn {' + coreExports.map(([n, exported]) => exported + ': ' + n).join(', ') + '};\n})();\n' +
    'global.THREE = Object.freeze((function () {\n\'use strict\';\n' + mainBody +
    '\nreturn {' + mainExports.join(', ') + '};\n})());\n' +
    '})(typeof window !== \'undefined\' ? window : globalThis);\n';
}

if (require.main === module) {
  const [folder, output] = process.argv.slice(2);
  if (!folder || !output) {
    process.stderr.write('usage: node bundle-three.cjs <three/build folder> <output file>\n');
    process.exit(2);
  }
  fs.mkdirSync(path.dirname(output), {recursive: true});
  const {writeFileDurably} = require(path.join(__dirname, '..', '..', '..', 'runtime', 'atomic-file.cjs'));
  writeFileDurably(output, bundle(folder));
}

module.exports = {bundle, specifiers};

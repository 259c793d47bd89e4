// The 3D page's three bundle: one classic script with what three's modules export.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const vm = require('node:vm');
const {bundle, specifiers} = require('../../src/web/pages/bundle-three.cjs');

const folder = path.join(process.env.KV_NPM_DIR || '', 'three', 'build');

test('specifier lists', () => {
  const cases = [
    ['a', [['a', 'a']]],
    [' a as b , c ', [['a', 'b'], ['c', 'c']]],
    ['$x as _y,', [['$x', '_y']]],
  ];
  for (const [list, expected] of cases)
    assert.deepStrictEqual(specifiers(list), expected, list);
  assert.throws(() => specifiers('default as x y'));
});

test('the bundle sets THREE with every export of three', async () => {
  const context = {};
  context.window = context;
  vm.createContext(context);
  vm.runInContext(bundle(folder), context);
  const three = await import(path.join(folder, 'three.module.js'));
  assert.deepStrictEqual(Object.keys(context.THREE).sort(), Object.keys(three).sort());
  assert.strictEqual(context.THREE.REVISION, three.REVISION);
  assert.ok(Object.isFrozen(context.THREE));
  // Classes work across the two joined modules.
  const scene = new context.THREE.Scene();
  scene.add(new context.THREE.Mesh(new context.THREE.BoxGeometry(1, 1, 1)));
  assert.strictEqual(scene.children.length, 1);
});

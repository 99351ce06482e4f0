'use strict';
// The two routes by which runNativeLintRule reads a node: one walk over the value, and the
// conversion of JavaScript values into JSON values, which reads every value the walk does not
// vouch for. throughConversion(node) is the same node for the conversion's route: a proxy (left to
// the conversion by the walk, which reads it first and so nothing else) under a key the node
// reader ignores, read by the conversion as the empty object the proxy holds. For a node in
// array form the proxy goes into its range, as the object form of the same range.

const KEY = 'conversionRoute';

function throughConversion(node) {
  const proxy = new Proxy([], {});
  if (Array.isArray(node)) {
    const range = node[1];
    if (node.length < 2 || !Array.isArray(range) || range.length !== 2) return node;
    const out = [...node];
    out[1] = { [KEY]: proxy, start: range[0], end: range[1] };
    return out;
  }
  if (typeof node !== 'object' || node === null) return node;
  // The node's own properties as they are (getters stay getters), after the proxy.
  const out = Object.create(Object.getPrototypeOf(node));
  Object.defineProperty(out, KEY, { value: proxy, enumerable: true, writable: true, configurable: true });
  Object.defineProperties(out, Object.getOwnPropertyDescriptors(node));
  return out;
}

// [name, node => the node as that route takes it]
const ROUTES = [
  ['walk', (node) => node],
  ['conversion', throughConversion],
];

module.exports = { ROUTES, throughConversion };

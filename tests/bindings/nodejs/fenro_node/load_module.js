'use strict';
// The module under test: the sanitizer build when the test script points at it, otherwise the
// package itself, loaded the way users load it.
const path = require('node:path');
module.exports = process.env.FENRO_NODE_MODULE
  ? require(process.env.FENRO_NODE_MODULE)
  : require(path.join(__dirname, '..', '..', '..', '..'));

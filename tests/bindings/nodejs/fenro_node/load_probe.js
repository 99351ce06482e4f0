'use strict';
// The test-only conversion module, from the same build as the module under test.
const path = require('node:path');
const dir = process.env.FENRO_NODE_MODULE
  ? path.dirname(process.env.FENRO_NODE_MODULE)
  : path.join(__dirname, '..', '..', '..', '..', 'build');
module.exports = require(path.join(dir, 'fenro_util_probe.node'));

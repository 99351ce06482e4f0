'use strict';
// Loads the native module built by `npm run build`.
module.exports = require('./build/fenro.node');

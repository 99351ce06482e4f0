'use strict';
// The assertions on the module's errors shared by its tests.
const assert = require('node:assert/strict');

// `fn` throws an Error with this code and, when given, this message (a text, or a pattern).
function throwsWith(fn, code, message) {
  assert.throws(fn, (err) => {
    assert.ok(err instanceof Error);
    assert.equal(err.code, code);
    if (message instanceof RegExp) assert.match(err.message, message);
    else if (message !== undefined) assert.equal(err.message, message);
    return true;
  });
}

// `fn` throws this message, with code "GenericFailure" unless another is given.
function throwsMessage(fn, message, code = 'GenericFailure') {
  throwsWith(fn, code, message);
}

module.exports = { throwsWith, throwsMessage };

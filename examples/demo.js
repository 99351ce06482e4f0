'use strict';
// A tour of what the module does. Run with `npm run demo`.
const fenro = require('..');

console.log(`fenro ${fenro.version()}`);
console.log('exports:', Object.keys(fenro).join(', '));

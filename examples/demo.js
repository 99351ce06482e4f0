'use strict';
// A tour of what the module does. Run with `npm run demo`.
const fenro = require('..');

console.log(`fenro ${fenro.version()}`);
console.log('exports:', Object.keys(fenro).join(', '));

// Type texts: top-level structure, categories and unsafe any flow.
console.log('splitTypeText:', fenro.splitTypeText('Promise<A | B> | undefined & C'));
console.log('classifyTypeText:', fenro.classifyTypeText('(string | null)'), fenro.classifyTypeText('10n'));
console.log('isPromiseLikeTypeTexts:', fenro.isPromiseLikeTypeTexts(['PromiseLike<void> | undefined']));
console.log('isUnsafeReturn:', fenro.isUnsafeReturn({ sourceTypeTexts: ['any[]'], targetTypeTexts: ['string[]'] }));

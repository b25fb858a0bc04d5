// Names as the native tools write them in messages, for the package's
// own messages of names that node can't carry.
'use strict';

// Bytes as the native tools name them in messages: printable UTF-8 as it
// is, a backslash doubled, \n, \t and \r, anything else as \xHH.
const kControls = {9: 't', 10: 'n', 13: 'r'};
function shown(bytes) {
  const strict = new TextDecoder('utf-8', {fatal: true});
  let text = '';
  for (let at = 0; at < bytes.length;) {
    let character = null;
    for (let length = 1; length <= 4 && !character; length++) {
      try {
        character = strict.decode(bytes.subarray(at, at + length));
      } catch (e) {
      }
    }
    const code = character ? character.codePointAt(0) : -1;
    if (character === '\\') {
      text += '\\\\';
    } else if (code >= 0x20 && code !== 0x7f && !(code >= 0x80 && code < 0xa0)) {
      text += character;
    } else if (kControls[code]) {
      text += '\\' + kControls[code];
    } else {
      text += '\\x' + bytes[at].toString(16).padStart(2, '0');
      at++;
      continue;
    }
    at += Buffer.byteLength(character);
  }
  return text;
}

module.exports = {shown};

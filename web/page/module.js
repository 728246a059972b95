// The program's settings in the page (a file of its own, as a page whose scripts all come from
// its own site needs).
"use strict";

var Module = {
  canvas: document.getElementById("canvas"),
  // The game decodes its own pictures and sounds: the browser need not decode the packed ones
  // before the game starts.
  noImageDecoding: true,
  noAudioDecoding: true,
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
};
document.getElementById("canvas").focus();

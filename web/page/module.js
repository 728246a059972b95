// The program's settings in the page (a file of its own, as a page whose scripts all come from
// its own site needs), and the loaders of the two parts of its code.
"use strict";

// The program comes in two parts: quillory.wasm, what runs up to the loading screen's first
// frames, and quillory.deferred.wasm, the rest, asked for once the first part has come and
// compiled without blocking the page while the program starts and the loading screen shows. The
// game waits for the rest before it fetches its assets, whose handling is in that part. Should
// the program still call into the rest before it has come (a path the first part was not made
// with), the rest is loaded at once, blocking, and QuilloryHost keeps the mark "code:early".
var QuilloryCode = (function () {
  var URL = "quillory.deferred.wasm";
  var bytes = null;      // the rest's code once it has come
  var compiled = null;   // ... and once compiled
  var here = false;      // its functions are in the program's table
  var asked = false;
  var waiting = [];

  function mark(name) {
    if (typeof QuilloryHost === "object") QuilloryHost.mark(name);
  }

  function arrived() {
    if (here) return;
    here = true;
    mark("code");
    var callbacks = waiting;
    waiting = [];
    callbacks.forEach(function (callback) { callback(); });
  }

  function instantiate(imports) {
    if (here) return;
    new WebAssembly.Instance(compiled, imports);
    arrived();
  }

  // The program's own imports for the rest: what the first part exports.
  function imports() { return { primary: Module.asm }; }

  // Blocking: only where the program needs the rest before it has come.
  function loadNow(imports) {
    if (!compiled) {
      if (!bytes) {
        var request = new XMLHttpRequest();
        request.open("GET", URL, false);
        request.overrideMimeType("text/plain; charset=x-user-defined");
        request.send(null);
        if (request.status !== 200) throw new Error("the game's code could not be loaded: " + request.status);
        var text = request.responseText;
        bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
      }
      compiled = new WebAssembly.Module(bytes);
    }
    instantiate(imports);
  }

  // A fetch that failed (a phone's network drops for a moment) is made again: at once when the
  // browser says it is back online, else after a wait that doubles up to RETRY_MAX_MS.
  var RETRY_FIRST_MS = 1000, RETRY_MAX_MS = 16000;
  var retryMs = RETRY_FIRST_MS;
  var retryTimer = null;

  function retryLater() {
    asked = false;
    retryTimer = setTimeout(function () { retryTimer = null; ask(); }, retryMs);
    retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
  }

  window.addEventListener("online", function () {
    if (here || asked || retryTimer === null) return;
    clearTimeout(retryTimer);
    retryTimer = null;
    ask();
  });

  // Asks for the rest (once at a time, until it has come).
  function ask() {
    if (asked || here) return;
    asked = true;
    fetch(URL).then(function (response) {
      if (!response.ok) throw new Error("status " + response.status);
      return response.arrayBuffer();
    }).then(function (buffer) {
      bytes = buffer;
      return WebAssembly.compile(buffer);
    }).then(function (module) {
      compiled = module;
      instantiate(imports());
    }).catch(function (e) {
      console.warn("the game's code could not be loaded (" + e + "); asking again in " + retryMs / 1000 + " s");
      retryLater();
    });
  }

  return {
    ask: ask,
    // Calls back once the rest's functions are in place.
    whenHere: function (callback) {
      if (here) return callback();
      waiting.push(callback);
      ask();
    },
    // The program's placeholder for a function of the rest was called.
    loadNow: function (imports, name) {
      mark("code:early");
      console.warn("the game called into its code before it had come (function " + name + ")");
      loadNow(imports);
    },
    isHere: function () { return here; },
  };
})();

// The first part is compiled as it comes in, from the moment this script runs: the program's
// script, which would start the compiling otherwise, is still on its way then (index.html has the
// part itself asked for at once). A server that does not send it as application/wasm gets it
// compiled once it has come whole.
var QuilloryFirstPart = (function () {
  var URL = "quillory.wasm";
  function whole() {
    return fetch(URL, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Error("status " + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) { return WebAssembly.compile(bytes); });
  }
  if (typeof WebAssembly.compileStreaming !== "function") return whole();
  return WebAssembly.compileStreaming(fetch(URL, { credentials: "same-origin" })).catch(whole);
})();

var Module = {
  canvas: document.getElementById("canvas"),
  // The browser decodes the packed logo (the engine takes it from there: the first part of the
  // code holds no picture decoder); the game decodes its sounds itself.
  noImageDecoding: false,
  noAudioDecoding: true,
  // The game's folder in the browser's storage (web/main.cpp), read while the code comes.
  storageFolder: "/quillory",
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  loadSplitModule: function (file, imports, name) { QuilloryCode.loadNow(imports, name); },
  // The program's imports for the first part, compiled already (or on its way).
  instantiateWasm: function (imports, received) {
    QuilloryFirstPart.then(function (module) {
      return WebAssembly.instantiate(module, imports);
    }).then(function (instance) {
      received(instance);
    }).catch(function (e) {
      console.error("the game's code could not be loaded: " + e);
    });
    return {};
  },
  // The first part has come (and the packed data): the rest is asked for while the game starts.
  onRuntimeInitialized: function () { QuilloryCode.ask(); },
};
document.getElementById("canvas").focus();

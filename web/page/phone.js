// The page as a phone's app: installed from the manifest and kept by a service worker (sw.js),
// touched rather than clicked, and heard once the player has touched it.
"use strict";

(function () {
  // No long-press menu or callout, no selection, no gesture zoom (Safari's pinch events); the
  // style sheet keeps the page from scrolling and zooming under a finger.
  ["contextmenu", "selectstart", "gesturestart", "dblclick"].forEach(function (kind) {
    document.addEventListener(kind, function (e) { e.preventDefault(); }, { passive: false });
  });

  // The canvas keeps to the safe area, which can change with no resize of the window (a notch
  // reported late, a system bar shown): the window is told, so that the drawing buffer follows
  // the canvas's size as on a resize.
  if (window.ResizeObserver) {
    var canvas = document.getElementById("canvas");
    var last = "";
    new ResizeObserver(function () {
      var box = canvas.getBoundingClientRect();
      var size = box.width + "x" + box.height;
      if (last && size !== last) window.dispatchEvent(new Event("resize"));
      last = size;
    }).observe(canvas);
  }

  // A browser starts sound only in a player's gesture, and a touch's gesture is its end (a
  // touch start is not one). The game opens its sound in the first gesture; should its audio
  // context be suspended all the same (a browser that made it wait, a phone call), it is asked
  // to resume at each gesture until it runs.
  var GESTURES = ["touchend", "pointerup", "mousedown", "keydown", "click"];
  function context() { return window.Module && Module.SDL2 && Module.SDL2.audioContext; }
  function unlocked() {
    GESTURES.forEach(function (kind) { document.removeEventListener(kind, unlock, true); });
  }
  function unlock() {
    var ctx = context();
    // None yet: one made after this gesture starts running by itself.
    if (!ctx) return;
    if (ctx.state === "running") unlocked();
    else if (ctx.state === "suspended") ctx.resume().then(unlocked, function () {});
  }
  GESTURES.forEach(function (kind) { document.addEventListener(kind, unlock, true); });

  // The service worker is registered once the game's files have all come ("files"), so that its
  // copy of the site does not compete with the first visit's own downloads; the manifest (whose
  // icons the browser fetches at once) and the tab's icon are linked then too.
  var mark = QuilloryHost.mark;
  QuilloryHost.worker = "";
  function link(rel, href, sizes) {
    var element = document.createElement("link");
    element.rel = rel;
    element.href = href;
    if (sizes) element.sizes = sizes;
    document.head.appendChild(element);
  }
  function register() {
    link("manifest", "manifest.webmanifest");
    link("icon", "icons/icon-32.png", "32x32");
    if (!("serviceWorker" in navigator)) {
      QuilloryHost.worker = "unsupported";
      return;
    }
    navigator.serviceWorker.register("sw.js").then(function () {
      QuilloryHost.worker = "registered";
    }, function (e) {
      QuilloryHost.worker = "failed";
      console.warn("the page cannot be kept for offline play: " + e);
    });
  }
  QuilloryHost.mark = function (name) {
    var first = !(name in QuilloryHost.marks);
    mark(name);
    if (first && name === "files") register();
  };
})();

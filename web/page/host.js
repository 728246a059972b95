// Quillory's host in the page: what the game asks of its host, answered by the browser.
// Toasts and the busy indicator are drawn over the canvas, links open in a new tab (http and https
// only), sharing copies to the clipboard, the device identifier is kept in the browser's storage
// and traced events go to the console. The game calls QuilloryHost.<method>(text, text, flag).
"use strict";

var QuilloryHost = (function () {
  var ID_KEY = "quillory.device-id";
  var ID_FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
  var TOAST_MOST = 80;

  var host = {
    // Milestones of the page (first frame, scenes), as performance.now() when first reached.
    marks: {},
    // What the game traced, shared and opened, in order, for whoever looks (the tests).
    events: [],
    toasts: [],
    shared: [],
    opened: [],
    loading: false,
    // The scene shown now ("SceneMenu", "SceneGame").
    scene: "",
  };

  function element(id) { return document.getElementById(id); }

  function record(kind, text) {
    host.events.push({ kind: kind, text: text, at: performance.now() });
    console.log("[trace] " + kind + " " + text);
  }

  // One short line: control characters left out, a long text cut.
  function oneLine(text) {
    var line = String(text).replace(/[\u0000-\u001f\u007f]+/g, " ").trim();
    return line.length > TOAST_MOST ? line.slice(0, TOAST_MOST - 1) + "\u2026" : line;
  }

  // Toasts, one at a time: a short one for about two seconds, a long one for three and a half.
  var waiting = [];
  var showing = false;
  function nextToast() {
    var box = element("toast");
    if (!box) return;
    var toast = waiting.shift();
    if (!toast) {
      showing = false;
      box.classList.remove("shown");
      return;
    }
    showing = true;
    box.textContent = toast.text;
    box.classList.add("shown");
    setTimeout(function () {
      box.classList.remove("shown");
      setTimeout(nextToast, 250);
    }, toast.seconds * 1000);
  }
  function toast(text, longer) {
    var shown = oneLine(text);
    host.toasts.push(shown);
    console.log("[toast] " + shown);
    waiting.push({ text: shown, seconds: longer ? 3.5 : 2.0 });
    if (!showing) nextToast();
  }

  function isWebLink(link) {
    return /^https?:\/\/[^\u0000-\u0020\u007f]+$/i.test(link);
  }

  function open(what, link) {
    if (!isWebLink(link)) {
      record(what, "refused: " + link);
      return;
    }
    host.opened.push(link);
    record(what, "opened " + link);
    window.open(link, "_blank", "noopener,noreferrer");
  }

  function copy(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      return navigator.clipboard.writeText(text).catch(function () { return copyByHand(text); });
    }
    return Promise.resolve(copyByHand(text));
  }
  // Without the clipboard's API (or its permission): a hidden text field and the copy command.
  function copyByHand(text) {
    var field = document.createElement("textarea");
    field.value = text;
    field.setAttribute("readonly", "");
    field.style.position = "fixed";
    field.style.opacity = "0";
    document.body.appendChild(field);
    field.select();
    var ok = false;
    try { ok = document.execCommand("copy"); } catch (e) { ok = false; }
    document.body.removeChild(field);
    return ok;
  }

  function freshId() {
    if (window.crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
    var b = new Uint8Array(16);
    crypto.getRandomValues(b);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    var h = Array.prototype.map.call(b, function (x) { return (x + 0x100).toString(16).slice(1); }).join("");
    return h.slice(0, 8) + "-" + h.slice(8, 12) + "-" + h.slice(12, 16) + "-" + h.slice(16, 20) + "-" + h.slice(20);
  }

  host.mark = function (name) {
    if (!(name in host.marks)) host.marks[name] = performance.now();
    if (name.indexOf("scene:") === 0) host.scene = name.slice(6);
    if (name === "frame") {
      var note = element("starting");
      if (note) note.remove();
    }
  };

  host.getDeviceId = function () {
    var id = null;
    try { id = localStorage.getItem(ID_KEY); } catch (e) { id = null; }
    if (id && ID_FORM.test(id.toLowerCase())) return id.toLowerCase();
    id = freshId();
    try { localStorage.setItem(ID_KEY, id); } catch (e) { /* kept for this page only */ }
    return id;
  };

  host.traceScene = function (label) { record("scene", label); };
  host.traceGameClick = function (label) { record("game", label); };
  host.traceButton = function (label) { record("button", label); };
  host.log = function (line) { record("log", line); };

  host.showToast = function (text, _unused, longer) { toast(text, longer); };

  host.showLoading = function (_a, _b, shown) {
    host.loading = !!shown;
    var busy = element("busy");
    if (busy) busy.classList.toggle("shown", host.loading);
  };

  // A page has no share sheet: the message and link go to the clipboard, whole.
  host.share = function (message, link) {
    var joined = (message + " " + link).trim();
    host.shared.push(joined);
    record("share", joined);
    copy(joined);
    toast("Copied to clipboard", false);
  };

  host.openHighscore = function (link) { open("openHighscore", link); };
  host.openStore = function (link) { open("openStore", link); };
  // The director's links (store and promotion pages).
  host.openLink = function (link) { open("openLink", link); };

  // A notice is a long toast; its link is logged.
  host.showNotification = function (text, link) {
    toast(text, true);
    record("notification", text + " " + link);
  };

  return host;
})();

// The settings folder's copy in the browser's storage (IndexedDB, through IDBFS), read into the
// page's file system. A page that names the folder in Module.storageFolder has it read while the
// program's code is still on its way (this script comes last in the program's script, once the
// file system is made); BrowserStorage::mount then only waits for that reading. Any other folder
// is read when it is mounted.
var quilloryStorageReads = {};

// Starts reading the folder (once) and calls back with whether it can be kept there.
function quilloryReadStorage(path, callback) {
  var read = quilloryStorageReads[path];
  if (!read) {
    read = quilloryStorageReads[path] = { done: false, usable: false, waiting: [] };
    var finish = function (usable) {
      read.done = true;
      read.usable = usable;
      read.waiting.forEach(function (waiting) { waiting(usable); });
      read.waiting = [];
    };
    try {
      FS.mkdirTree(path);
      FS.mount(IDBFS, {}, path);
    } catch (e) {
      console.warn("settings: no browser storage: " + e);
      finish(false);
    }
    if (!read.done) {
      FS.syncfs(true, function (err) {
        if (err) console.warn("settings: the browser's storage could not be read: " + err);
        finish(!err);
      });
    }
  }
  if (read.done) callback(read.usable);
  else read.waiting.push(callback);
}

if (Module["storageFolder"]) quilloryReadStorage(Module["storageFolder"], function () {});

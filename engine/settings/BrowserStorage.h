// The web's keeping of the settings file: a folder of the page's file system kept in the
// browser's storage (IndexedDB). Built for the web only (BrowserStorageWeb.cpp).
#pragma once

#include <functional>
#include <string>

namespace eng::BrowserStorage {

// Makes the folder (an absolute path such as "/quillory") and fills it with what the browser
// kept of it; `ready` runs once that is done, true when the browser's storage could be used (false:
// the folder works, but nothing in it outlives the page).
void mount(const std::string& folder, std::function<void(bool)> ready);

// Hands the folder to the browser's storage when the settings have been written since the last
// time; called after every frame and when the page is hidden. One hand-over runs at a time:
// writes made meanwhile go with the next one.
void flush();

// Hands the whole folder to the browser's storage at once, in one write issued before it returns,
// for a page that is going away and runs no more callbacks (a reload, a closed tab). A page that
// only went to the background still runs them: flush() is enough there.
void flushNow();

}  // namespace eng::BrowserStorage

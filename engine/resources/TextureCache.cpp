// The texture cache: pictures by asset path, loaded at once or decoded on a loader thread.
#include <SDL_image.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/ArrivingFiles.h"
#include "engine/base/Files.h"
#include "engine/base/MainQueue.h"
#include "engine/resources/PictureCheck.h"
#include "engine/resources/Problems.h"
#include "engine/resources/Texture.h"

namespace eng {

// A decoded picture on its way from the loader thread to the main thread. Owns the surface until
// the main thread takes it, so a queue dropped at shutdown frees it.
struct TextureCache::Decoded {
    SDL_Surface* surface = nullptr;
    std::string fullPath;
    std::string error;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { SDL_FreeSurface(surface); }
};

struct TextureCache::Loader {
    struct Job {
        std::string assetPath;
        std::string fullPath;  // resolved on the main thread, which owns the asset root
    };

    // Shared with the loader thread.
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<Job> jobs;
    bool stopping = false;
    bool held = false;  // requests wait undecoded (holdDecoding)
    std::thread thread;

    // Main thread only: completions waiting per path (one decode serves them all), and completions
    // of already cached (or refused) pictures posted to the queue and not yet run.
    std::map<std::string, std::vector<Completion>> waiting;
    std::size_t cachedInQueue = 0;

#ifdef __EMSCRIPTEN__
    // The page has no thread to spare: pictures are decoded on the main thread from the
    // preloaded files, a few milliseconds' worth per drain of the main-thread queue (so per
    // frame, at least one), and each is finished from the queue like the desktop's.
    bool stepPosted = false;

    static void decode(Job& job, Decoded& decoded) {
        decoded.fullPath = job.fullPath;
        decoded.surface = loadPicture(job.fullPath, decoded.error);
    }

    void postStep() {
        if (stepPosted || held || jobs.empty()) return;
        stepPosted = true;
        MainQueue::instance().post([] {
            Loader& loader = *TextureCache::instance().loader_;
            loader.stepPosted = false;
            const auto started = std::chrono::steady_clock::now();
            while (!loader.jobs.empty()) {
                Job job = std::move(loader.jobs.front());
                loader.jobs.pop_front();
                Decoded decoded;
                decode(job, decoded);
                TextureCache::instance().finish(job.assetPath, decoded);
                if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(8)) break;
            }
            // What is left waits for the next drain.
            loader.postStep();
        });
    }

    void enqueue(Job job) {
        jobs.push_back(std::move(job));
        postStep();
    }

    void hold(bool on) {
        held = on;
        postStep();
    }

    std::deque<Job> stop() {
        std::deque<Job> dropped;
        dropped.swap(jobs);
        return dropped;
    }
#else
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wakeUp.wait(lock, [this] { return stopping || (!held && !jobs.empty()); });
                if (stopping) {
                    // SDL keeps this thread's error text in thread storage that only it can free.
                    SDL_TLSCleanup();
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            auto decoded = std::make_shared<Decoded>();
            decoded->fullPath = job.fullPath;
            decoded->surface = loadPicture(job.fullPath, decoded->error);
            MainQueue::instance().post([path = std::move(job.assetPath), decoded] {
                TextureCache::instance().finish(path, *decoded);
            });
        }
    }

    void enqueue(Job job) {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
            start = !held;
        }
        if (start) wake();
    }

    void hold(bool on) {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = on;
            start = !held && !jobs.empty();
        }
        if (start) wake();
    }

    // Main thread: the thread is made at the first job it may take.
    void wake() {
        if (!thread.joinable()) thread = std::thread([this] { run(); });
        wakeUp.notify_one();
    }

    // Stops and joins the thread; returns the jobs it never took.
    std::deque<Job> stop() {
        std::deque<Job> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            dropped.swap(jobs);
        }
        wakeUp.notify_all();
        if (thread.joinable()) thread.join();
        stopping = false;  // a later request starts a fresh thread
        return dropped;
    }
#endif
};

TextureCache& TextureCache::instance() {
    // Never destroyed: textures may be released by other never-destroyed caches at any time.
    static TextureCache* cache = new TextureCache();
    return *cache;
}

TextureCache::TextureCache() : loader_(std::make_unique<Loader>()) {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    // The loader posts into the main-thread queue, so the queue must outlive the thread: it exists
    // before the exit handler is registered and is therefore destroyed after it has run.
    MainQueue::instance();
    std::atexit([] { TextureCache::instance().shutdown(); });
}

TextureCache::~TextureCache() { shutdown(); }

Texture* TextureCache::load(const std::string& assetPath) {
    if (Texture* t = find(assetPath)) return t;
    if (refused_.count(assetPath)) return nullptr;  // reported already; the file is not read again
    const std::string fullPath = Files::fullPath(assetPath);
    if (ArrivingFiles::arriving(fullPath)) {
        // Not refused: it can be had once it has come.
        warnOnce("picture " + assetPath + " asked for while it is still on its way");
        return nullptr;
    }
    std::string why;
    SDL_Surface* surface = loadPicture(fullPath, why);
    if (!surface) {
        refuse(assetPath, why);
        return nullptr;
    }
    return keep(assetPath, surface, fullPath);
}

Texture* TextureCache::keep(const std::string& path, SDL_Surface* surface, const std::string& fullPath) {
    Texture* t = Texture::createFromFile(surface, path, fullPath);  // reports a failure itself
    if (t) textures_[path] = RefPtr<Texture>(t);
    else refused_[path] = "cannot be converted";
    return t;
}

void TextureCache::refuse(const std::string& path, const std::string& why) {
    refused_[path] = why;
    reportProblem(path, "cannot load picture " + path + ": " + why);
}

void TextureCache::loadAsync(const std::string& assetPath, Completion done) {
    Texture* t = find(assetPath);
    if (t || refused_.count(assetPath)) {
        // Completed through the queue like every other request, so callers see one order of events.
        ++loader_->cachedInQueue;
        MainQueue::instance().post([keep = RefPtr<Texture>(t), done = std::move(done)] {
            Loader& loader = *TextureCache::instance().loader_;
            if (loader.cachedInQueue > 0) --loader.cachedInQueue;
            if (done) done(keep.get());
        });
        return;
    }
    std::vector<Completion>& waiters = loader_->waiting[assetPath];
    waiters.push_back(std::move(done));
    if (waiters.size() != 1) return;
    // A file still on its way is decoded once it has come.
    const std::string fullPath = Files::fullPath(assetPath);
    ArrivingFiles::whenArrived(fullPath, [assetPath, fullPath] {
        TextureCache::instance().loader_->enqueue({assetPath, fullPath});
    });
}

void TextureCache::finish(const std::string& path, Decoded& decoded) {
    RefPtr<Texture> texture(find(path));  // loaded at once meanwhile: that one is kept
    if (!texture && decoded.surface) {
        SDL_Surface* surface = decoded.surface;
        decoded.surface = nullptr;
        texture = RefPtr<Texture>(keep(path, surface, decoded.fullPath));
    } else if (!decoded.surface && !texture && !refused_.count(path)) {
        // (Refused meanwhile by a load at once, it has been reported.)
        refuse(path, decoded.error);
    }
    auto it = loader_->waiting.find(path);
    if (it == loader_->waiting.end()) return;
    // Taken out first: a completion may ask for the same path again, which is a new request.
    std::vector<Completion> completions = std::move(it->second);
    loader_->waiting.erase(it);
    for (Completion& done : completions) {
        if (done) done(texture.get());
    }
}

Texture* TextureCache::find(const std::string& assetPath) const {
    auto it = textures_.find(assetPath);
    return it == textures_.end() ? nullptr : it->second.get();
}

std::optional<std::string> TextureCache::refusal(const std::string& assetPath) const {
    const auto it = refused_.find(assetPath);
    if (it == refused_.end()) return std::nullopt;
    return it->second;
}

bool TextureCache::remove(const std::string& assetPath) {
    refused_.erase(assetPath);
    return textures_.erase(assetPath) > 0;
}

void TextureCache::removeAll() {
    textures_.clear();
    refused_.clear();
}

void TextureCache::holdDecoding(bool held) { loader_->hold(held); }

std::size_t TextureCache::pending() const {
    std::size_t n = loader_->cachedInQueue;
    for (const auto& [path, list] : loader_->waiting) n += list.size();
    return n;
}

void TextureCache::shutdown() {
    for (const Loader::Job& job : loader_->stop()) loader_->waiting.erase(job.assetPath);
}

}  // namespace eng

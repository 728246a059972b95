// The start-up floor: a bare SDL program that opens a window of the given size with the game's
// window flags, makes a renderer, presents one white frame and then waits to be told to quit.
// It writes the same "window" and "frame" lines as the launcher to QUILLORY_STARTUP_TRACE.
// Usage: startup_floor <width> <height>
#include <SDL.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int traceFd = -1;

void mark(const char* name) {
    if (traceFd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %lld\n", name,
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0 && ::write(traceFd, line, static_cast<size_t>(n)) < 0) traceFd = -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 540;
    const int h = argc > 2 ? std::atoi(argv[2]) : 900;
    if (const char* path = std::getenv("QUILLORY_STARTUP_TRACE"); path && *path)
        traceFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    mark("main");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    mark("video");
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    mark("window");
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    mark("frame");

    // Idle like a game that draws only on change; SIGTERM arrives as SDL_QUIT.
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {}
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (traceFd >= 0) ::close(traceFd);
    return 0;
}

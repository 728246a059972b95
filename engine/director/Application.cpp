// The one application object and the surface it asks for.
#include "engine/director/Application.h"

namespace eng {

namespace {
Application* current = nullptr;
}  // namespace

Application::Application() { current = this; }

Application::~Application() {
    if (current == this) current = nullptr;
}

void Application::surfaceAttributes(SurfaceAttributes&) {}

void Application::saveState() {}

Application* Application::instance() { return current; }

const SurfaceAttributes& Application::requestedSurface() {
    static SurfaceAttributes attributes;
    attributes = SurfaceAttributes();
    if (current) current->surfaceAttributes(attributes);
    return attributes;
}

}  // namespace eng

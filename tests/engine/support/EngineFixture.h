// Shared helpers of the engine tests: a clean director without a view, and nodes that record.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace enginetest {

// Every test starts from an empty director at 1/60 s frames, 768 × 1280, no view, clock at 0.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director& d = eng::Director::instance();
        d.setView(nullptr);
        d.reset();
        d.setDesignResolution(768, 1280);
        d.setFrameInterval(1.0 / 60.0);
        d.setUrlOpener([](const std::string&) { return false; });
    }
    void TearDown() override { eng::Director::instance().reset(); }

    static eng::Director& director() { return eng::Director::instance(); }
    // Runs a fresh scene at once and returns it.
    static eng::Scene* runNewScene() {
        eng::Scene* scene = eng::Scene::create();
        director().runScene(scene);
        return scene;
    }
    static int frames(double seconds) { return director().advance(seconds); }
    static unsigned long long frameNumber() { return director().scheduler().frame(); }
};

// A node that counts its hooks, tells when it is destroyed and records its draws.
class Probe : public eng::Node {
public:
    static Probe* create(const std::string& name = {}, bool* destroyed = nullptr) {
        auto* p = new (std::nothrow) Probe();
        if (!p) return nullptr;
        p->init();
        p->setName(name);
        p->destroyed_ = destroyed;
        p->autorelease();
        return p;
    }
    void onEnter() override {
        eng::Node::onEnter();
        ++enters;
    }
    void onExit() override {
        eng::Node::onExit();
        ++exits;
    }
    void update(float dt) override {
        ++updates;
        lastDt = dt;
        if (onUpdate) onUpdate(dt);
    }
    void draw(eng::Renderer&, const eng::DrawState& state) override {
        if (drawLog) drawLog->push_back(name());
        lastState = state;
    }

    int enters = 0, exits = 0, updates = 0;
    float lastDt = 0;
    std::function<void(float)> onUpdate;
    std::vector<std::string>* drawLog = nullptr;
    eng::DrawState lastState;

protected:
    Probe() = default;
    ~Probe() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_ = nullptr;
};

}  // namespace enginetest

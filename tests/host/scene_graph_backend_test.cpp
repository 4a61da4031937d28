/*
 * Table-driven check of decideBackend. Each case gives machine facts, the OpenGL renderer string
 * the probe will report, the backend expected and whether the probe must be called. probe replaces
 * the real renderer query: it reads the file-level renderer and counts its calls in probes, which
 * each run resets.
 */
#include <gtest/gtest.h>

#include "scene_graph_backend.h"

namespace tallowick::host {
namespace {

QString renderer;
int probes = 0;
// Returns renderer and counts the call, so the test can tell whether decideBackend looked at
// OpenGL at all.
QString probe() {
    ++probes;
    return renderer;
}

struct Case {
    const char* name;
    BackendFacts facts;
    const char* glRenderer;
    SceneGraphBackend expected;
    bool probed;
};

// An X11 machine, with or without a GPU device, and with nothing forced.
BackendFacts xcb(bool gpu) {
    BackendFacts f;
    f.platform = QStringLiteral("xcb");
    f.hasGpuDevice = gpu;
    return f;
}
// Applies one change to a copy of f, so each case can differ from a base in a single field.
BackendFacts with(BackendFacts f, void (*change)(BackendFacts&)) {
    change(f);
    return f;
}

class SceneGraphBackendChoice : public ::testing::TestWithParam<Case> {};

TEST_P(SceneGraphBackendChoice, FollowsTheMachineAndTheForcingVariable) {
    const Case& c = GetParam();
    renderer = QString::fromLatin1(c.glRenderer);
    probes = 0;
    EXPECT_EQ(decideBackend(c.facts, probe), c.expected);
    EXPECT_EQ(probes > 0, c.probed) << "whether OpenGL was asked";
}

using B = SceneGraphBackend;
// The cases show the rules in turn. Software renderer names and an empty renderer choose software
// after probing. forcedSoftwareGl or a forced "software" skip the probe, and a forced "gl" wins
// even with no GPU. An unknown forced value falls back to probing. The user's own Qt choice or the
// offscreen platform leave the choice to Qt, and wayland picks software without probing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneGraphBackendChoice,
    ::testing::Values(
        Case{"noGpuDevice", xcb(false), "", B::software, false},
        Case{"llvmpipe", xcb(true), "llvmpipe (LLVM 15.0.6, 256 bits)", B::software, true},
        Case{"softpipe", xcb(true), "softpipe", B::software, true},
        Case{"noContext", xcb(true), "", B::software, true},
        Case{"realGpu", xcb(true), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", B::openGl, true},
        Case{"mesaToldSoftware", with(xcb(true), [](BackendFacts& f) { f.forcedSoftwareGl = true; }),
             "AMD Radeon", B::software, false},
        Case{"forcedGl", with(xcb(false), [](BackendFacts& f) { f.forced = QStringLiteral("gl"); }), "",
             B::openGl, false},
        Case{"forcedSoftware",
             with(xcb(true), [](BackendFacts& f) { f.forced = QStringLiteral("software"); }), "AMD Radeon",
             B::software, false},
        Case{"unknownForcingIsAuto",
             with(xcb(true), [](BackendFacts& f) { f.forced = QStringLiteral("vulkan"); }), "AMD Radeon",
             B::openGl, true},
        Case{"userSetQtBackend", with(xcb(false), [](BackendFacts& f) { f.userChoseQtBackend = true; }), "",
             B::leftToQt, false},
        Case{"offscreenPlatform",
             with(xcb(false), [](BackendFacts& f) { f.platform = QStringLiteral("offscreen"); }), "",
             B::leftToQt, false},
        Case{"wayland", with(xcb(false), [](BackendFacts& f) { f.platform = QStringLiteral("wayland-egl"); }),
             "", B::software, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallowick::host

/*
 * Checks the choice between software and hardware rendering against a table of device folders.
 * Every row builds its own temporary folder in place of the real device tree, so the answer
 * depends on the row and not on the graphics card of the machine running the test.
 */
#include "src/software_rendering.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace kestrune {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(SoftwareRendering, AnyGpuNodeMeansHardwareUnlessMesaIsToldOtherwise) {
    struct Case {
        const char* name;
        std::vector<const char*> nodes;
        // Null means no request was made. "0" is not a demand for hardware: without devices the
        // answer is still software.
        const char* always_software;
        bool software;
    };
    const Case cases[] = {
        {"no devices at all", {}, nullptr, true},
        {"a dri folder without GPU nodes", {"dri/by-path"}, nullptr, true},
        {"a render node", {"dri/renderD128"}, nullptr, false},
        {"a card node only", {"dri/card0"}, nullptr, false},
        {"an NVIDIA device", {"nvidia0"}, nullptr, false},
        {"a render node, software asked for", {"dri/renderD128"}, "1", true},
        {"a render node, software asked for in words", {"dri/renderD128"}, "true", true},
        {"a render node, software refused", {"dri/renderD128"}, "0", false},
        {"no devices, software refused", {}, "0", true},
    };
    for (const Case& c : cases) {
        TempDir devices;
        for (const char* node : c.nodes) {
            // A node such as dri/card0 needs its dri folder first, because opening an output
            // stream creates no folders.
            std::filesystem::create_directories((devices / node).parent_path());
            write_text(devices / node, "");
        }
        EXPECT_EQ(renders_in_software(c.always_software, devices.path()), c.software) << c.name;
    }
}

}  // namespace
}  // namespace kestrune

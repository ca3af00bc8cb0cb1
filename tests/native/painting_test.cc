/*
 * Checks painting_for, which picks a painting mode from a renderer name, a forced setting and an
 * automation flag, through one table of cases. The table fixes their precedence: a recognised
 * forced value wins, then automation, then the renderer.
 */
#include "host/painting.h"

#include <gtest/gtest.h>

namespace lumicrate::host {
namespace {

TEST(PaintingTest, SoftwareRenderersPaintWithoutAccelerationUnlessTheEnvironmentOrWebDriverSays) {
  struct Case {
    std::optional<std::string_view> renderer;
    const char* forced;
    Painting expected;
    bool automated = false;
  };
  constexpr auto kNone = std::nullopt;
  // The radeonsi name contains "LLVM" yet keeps the default, so matching that word alone would
  // misjudge a hardware driver. A missing renderer counts as software, and the unrecognised
  // "sometimes" gives that card the same result as no setting.
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, Painting::without_acceleration},
           Case{"softpipe", nullptr, Painting::without_acceleration},
           Case{"Google SwiftShader", nullptr, Painting::without_acceleration},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, Painting::webkit_default},
           Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", nullptr,
                Painting::webkit_default},
           Case{kNone, nullptr, Painting::without_acceleration},
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", "default", Painting::webkit_default},
           Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", "never", Painting::without_acceleration},
           Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", "sometimes", Painting::webkit_default},
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, Painting::webkit_default, true},
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", "never", Painting::without_acceleration, true},
       }) {
    EXPECT_EQ(painting_for(c.renderer, c.forced, c.automated), c.expected)
        << c.renderer.value_or("(none)") << " / " << (c.forced ? c.forced : "(unset)") << " / "
        << c.automated;
  }
}

}  // namespace
}  // namespace lumicrate::host

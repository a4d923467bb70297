// The GL_VERSION text read as the version it names: the run's renderer choice and the GL
// renderer's start both go by this reading.
#include "gfx/gl/gl_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kaleidra {
namespace {

// Reading needs a major number, a dot and a minor number, so "4" and "4." give no version. What
// follows the minor is ignored: "4.6.0 NVIDIA 535.54.03" reads as 4.6. The number has to open the
// text or follow an OpenGL ES prefix, which sets the third field; "Mesa 4.5" is therefore refused.
TEST(GlVersionTest, TheNumberAtTheStartOfTheDriversText) {
  struct Case {
    const char* text;
    std::optional<GlVersionNumber> version;
  };
  for (const Case& c : {
           Case{"4.5 (Core Profile) Mesa 22.3.6", GlVersionNumber{4, 5, false}},
           Case{"4.6.0 NVIDIA 535.54.03", GlVersionNumber{4, 6, false}},
           Case{"2.1 Mesa 22.3.6", GlVersionNumber{2, 1, false}},
           Case{"3.2.0", GlVersionNumber{3, 2, false}},
           Case{"1.1.0", GlVersionNumber{1, 1, false}},
           Case{"10.12", GlVersionNumber{10, 12, false}},
           Case{"OpenGL ES 3.2 Mesa 22.3.6", GlVersionNumber{3, 2, true}},
           Case{"OpenGL ES-CM 1.1", GlVersionNumber{1, 1, true}},
           Case{"", std::nullopt},
           Case{"4", std::nullopt},
           Case{"4.", std::nullopt},
           Case{"Mesa 4.5", std::nullopt},
           Case{"OpenGL ES", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_gl_version(c.text), c.version);
  }
}

// The minor number counts only when the majors are equal: 5.0 satisfies 4.5 although 0 is below 5,
// and 3.9 does not although 9 is above it. 10.0 against 3.3 shows that majors compare as numbers,
// since as text "10" would sort before "3".
TEST(GlVersionTest, AtLeastComparesTheMajorNumberFirst) {
  struct Case {
    GlVersionNumber version;
    int major, minor;
    bool at_least;
  };
  for (const Case& c : {Case{{4, 5}, 4, 5, true}, Case{{4, 4}, 4, 5, false}, Case{{5, 0}, 4, 5, true},
                        Case{{3, 9}, 4, 5, false}, Case{{2, 1}, 2, 1, true}, Case{{2, 0}, 2, 1, false},
                        Case{{10, 0}, 3, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
    EXPECT_EQ(c.version.at_least(c.major, c.minor), c.at_least);
  }
}

}  // namespace
}  // namespace kaleidra

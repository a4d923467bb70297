/*
 * Checks how a command line becomes a run mode and, for a preview, a window handle passed on as
 * text. The table, the byte tests and the random round all go through choose, so they look at the
 * returned ModeChoice alone, without starting a mode. The random round works out the expected
 * answer a second time from the lowered first argument, while the table spells its answers out.
 * The last two tests cover the steps around that choice: dropping the program name from argv, and
 * calling the one callback that fits.
 */
#include "app/mode_select.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kaleidra {
namespace {

using Args = std::vector<std::string>;

// An absent handle and an empty one are different results: {"/p"} expects nullopt, while {"/p:"}
// and {"/p", ""} expect an empty string.
struct ModeCase {
  Args args;
  RunMode mode;
  std::optional<std::string> handle;
};

// The Args parameter lets a test pass a braced list, as in choose({"/p", digits}).
ModeChoice choose(const Args& args) { return select_mode(args); }

// The quotes keep empty arguments visible in a failure trace: {"", "/p"} prints as ["" "/p" ].
std::string describe(const Args& args) {
  std::string text = "[";
  for (const auto& a : args) text += "\"" + a + "\" ";
  return text + "]";
}

TEST(ModeSelect, EveryRowOfTheCommandLineTable) {
  // Only the first argument picks the mode, so {"", "/p"} stays fullscreen. Text after the first
  // colon wins over a second argument, as {"/p:987", "654"} shows, and further colons belong to
  // the handle.
  const std::vector<ModeCase> cases = {
      {{}, RunMode::fullscreen, std::nullopt},
      {{"/s"}, RunMode::fullscreen, std::nullopt},
      {{"/S"}, RunMode::fullscreen, std::nullopt},
      {{"/screen"}, RunMode::fullscreen, std::nullopt},
      {{"/a"}, RunMode::fullscreen, std::nullopt},
      {{"-s"}, RunMode::fullscreen, std::nullopt},
      {{"s"}, RunMode::fullscreen, std::nullopt},
      {{""}, RunMode::fullscreen, std::nullopt},
      {{"", "/p"}, RunMode::fullscreen, std::nullopt},
      {{"/"}, RunMode::fullscreen, std::nullopt},
      {{"/c"}, RunMode::config, std::nullopt},
      {{"/C:321"}, RunMode::config, std::nullopt},
      {{"/config"}, RunMode::config, std::nullopt},
      {{"/c", "654"}, RunMode::config, std::nullopt},
      {{"/p:987"}, RunMode::preview, "987"},
      {{"/P:987"}, RunMode::preview, "987"},
      {{"/p", "987"}, RunMode::preview, "987"},
      {{"/p:987", "654"}, RunMode::preview, "987"},
      {{"/p:"}, RunMode::preview, ""},
      {{"/p"}, RunMode::preview, std::nullopt},
      {{"/p:12:34"}, RunMode::preview, "12:34"},
      {{"/P:AB"}, RunMode::preview, "ab"},
      // A handle given as its own argument is handed on as written.
      {{"/p", "AB"}, RunMode::preview, "AB"},
      {{"/P", "987", "654"}, RunMode::preview, "987"},
      {{"/preview", "55"}, RunMode::preview, "55"},
      {{"/pXY:77"}, RunMode::preview, "77"},
      {{"/p", ""}, RunMode::preview, ""},
      {{"/s", "/c"}, RunMode::fullscreen, std::nullopt},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const ModeChoice choice = choose(c.args);
    EXPECT_EQ(choice.mode, c.mode);
    EXPECT_EQ(choice.handle, c.handle);
  }
}

TEST(ModeSelect, LowerCasingTouchesOnlyAsciiLetters) {
  // Every byte value, so a locale-dependent or signed-char lowering would show.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const std::string lowered = ascii_lower(std::string(1, c));
    ASSERT_EQ(lowered.size(), 1u);
    // The range test uses the int, which is never negative, where c may be for bytes above 127.
    // Byte 65 ('A') must become 97 ('a'), while byte 196 must come back unchanged.
    const char expected = (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : c;
    EXPECT_EQ(lowered[0], expected) << "byte " << byte;
  }
}

TEST(ModeSelect, NonAsciiBytesInTheSwitchSurviveInTheHandle) {
  // The zero byte is added as a char because a literal holding it would be cut there when
  // converted to a string. The handle is taken from the lowered argument, so X9 comes back as x9
  // while the other bytes stay.
  const std::string text = std::string("/P:\xC3\x84\xFF") + '\0' + "X9";
  const ModeChoice choice = choose({text});
  EXPECT_EQ(choice.mode, RunMode::preview);
  EXPECT_EQ(choice.handle, std::string("\xC3\x84\xFF") + '\0' + "x9");
}

TEST(ModeSelect, VeryLongArgumentsAreHandledWhole) {
  const std::string digits(1 << 20, '7');
  EXPECT_EQ(choose({"/p:" + digits}).handle, digits);
  EXPECT_EQ(choose({"/p", digits}).handle, digits);
  EXPECT_EQ(choose({"/C" + digits}).mode, RunMode::config);
  EXPECT_EQ(choose({std::string(1 << 20, 'Z')}).mode, RunMode::fullscreen);
  // With 10000 equal arguments the first selects the preview and the second is its handle, even
  // though it looks like a switch itself.
  EXPECT_EQ(choose(Args(10000, "/p")).handle, "/p");
}

// Random command lines of random bytes and lengths: the choice always follows from the first
// two characters of the lowered first argument, and a handle is always a piece of the input.
TEST(ModeSelect, ArbitraryCommandLinesFollowTheFirstTwoCharacters) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> count(0, 3);
  // About half the characters come from this list, so that switches and colons turn up often
  // enough to reach the config and preview branches; uniform bytes alone would rarely spell one.
  const std::string alphabet = "/pPcCsS:0123456789";
  std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
  for (int round = 0; round < 5000; ++round) {
    Args args(static_cast<std::size_t>(count(gen)));
    for (auto& a : args) {
      const int n = length(gen);
      for (int i = 0; i < n; ++i) a += (gen() % 2) ? alphabet[static_cast<std::size_t>(pick(gen))] : static_cast<char>(byte(gen));
    }
    SCOPED_TRACE(describe(args));
    const ModeChoice choice = choose(args);
    // An empty command line is treated like an empty first argument and so falls through to the
    // fullscreen branch.
    const std::string first = args.empty() ? "" : ascii_lower(args[0]);
    if (first.starts_with("/c")) {
      EXPECT_EQ(choice, (ModeChoice{RunMode::config, std::nullopt}));
    } else if (first.starts_with("/p")) {
      EXPECT_EQ(choice.mode, RunMode::preview);
      const auto colon = first.find(':');
      if (colon != std::string::npos) {
        // A colon at the very end is fine: substr at the string's length gives an empty handle,
        // not an absent one.
        EXPECT_EQ(choice.handle, first.substr(colon + 1));
      } else if (args.size() > 1) {
        // Compared with the argument as written, since only the first argument is lowered.
        EXPECT_EQ(choice.handle, args[1]);
      } else {
        EXPECT_EQ(choice.handle, std::nullopt);
      }
    } else {
      EXPECT_EQ(choice, (ModeChoice{RunMode::fullscreen, std::nullopt}));
    }
  }
}

TEST(ModeSelect, CommandLineSkipsTheProgramName) {
  // Writable arrays, because argv holds char* and a string literal does not convert to that.
  char name[] = "kaleidra";
  char first[] = "/p";
  char second[] = "42";
  char* argv[] = {name, first, second, nullptr};
  EXPECT_EQ(command_line_arguments(3, argv), (Args{"/p", "42"}));
  EXPECT_EQ(command_line_arguments(1, argv), Args{});
  // A process started with an empty argv, or a count that runs past the list's end.
  EXPECT_EQ(command_line_arguments(0, argv), Args{});
  EXPECT_EQ(command_line_arguments(0, nullptr), Args{});
  // The count claims nine entries, but reading has to stop at the null pointer after the third.
  EXPECT_EQ(command_line_arguments(9, argv), (Args{"/p", "42"}));
}

// The entry calls exactly one mode and always ends with status 0.
TEST(ModeSelect, EntryCallsExactlyOneMode) {
  // The whole list of calls is compared, so a missing call, a second one or the wrong one each
  // fail the case.
  struct EntryCase {
    Args args;
    std::vector<std::string> calls;
  };
  const std::vector<EntryCase> cases = {
      {{}, {"fullscreen"}},
      {{"/s"}, {"fullscreen"}},
      {{"/x"}, {"fullscreen"}},
      {{"/c:5"}, {"config"}},
      {{"/p:987"}, {"preview 987"}},
      {{"/p:"}, {"preview "}},
      {{"/p"}, {"preview (none)"}},
      {{"/p", "abc"}, {"preview abc"}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(describe(c.args));
    std::vector<std::string> calls;
    // The callbacks stand in the order config, preview, fullscreen. The text "(none)" keeps an
    // absent handle apart from an empty one, which is logged as "preview " with nothing after it.
    const ModeCalls modes{
        [&] { calls.push_back("config"); },
        [&](const std::optional<std::string>& h) { calls.push_back("preview " + h.value_or("(none)")); },
        [&] { calls.push_back("fullscreen"); },
    };
    EXPECT_EQ(run_entry(c.args, modes), 0);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace kaleidra

// conversor's command line: which lines are a command, and what each asks for.
#include "converter/command.h"

#include "support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Line {
    const char* what;
    std::vector<const char*> arguments; // after the program's name
    std::optional<command::Mode> mode;  // nothing: the usage
    int bitsPerPixel;
    std::vector<std::string> files;
};

class CommandLine : public testing::TestWithParam<Line> {};

TEST_P(CommandLine, GivesTheCommandOrNone) {
    const Line& c = GetParam();
    std::vector<const char*> argv{"conversor"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::optional<command::Command> command = command::parse(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(command.has_value(), c.mode.has_value());
    if (!command) {
        return;
    }
    EXPECT_EQ(command->mode, *c.mode);
    EXPECT_EQ(command->bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(command->files, c.files);
}

using command::Mode;

INSTANTIATE_TEST_SUITE_P(
    Conversor, CommandLine,
    testing::Values(
        Line{"png of the folder", {"-png", "4"}, Mode::ToPng, 4, {}},
        Line{"bin of named files", {"-bin", "2", "a.png", "b.PNG"}, Mode::ToBin, 2, {"a.png", "b.PNG"}},
        Line{"a file named like an option stays a file", {"-png", "8", "-x.bin"}, Mode::ToPng, 8, {"-x.bin"}},
        Line{"preview", {"-previa"}, Mode::Preview, 0, {}},
        Line{"preview with more", {"-previa", "x"}, std::nullopt, 0, {}},
        Line{"depth 3", {"-png", "3"}, std::nullopt, 0, {}},
        Line{"depth of two digits", {"-png", "44"}, std::nullopt, 0, {}},
        Line{"no depth", {"-bin"}, std::nullopt, 0, {}}, Line{"nothing", {}, std::nullopt, 0, {}},
        Line{"another mode", {"-jpg", "4"}, std::nullopt, 0, {}}),
    [](const testing::TestParamInfo<Line>& param) { return testing_support::caseName(param.param.what); });

} // namespace

// Palette sources built from their public layouts, rows, the repeated-colour rule and the way back.
#include "palette/palette.h"
#include "rom/image.h"
#include "states.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

using palette::Kind;
using palette::Problem;
using palette::Rgb;
using testing_support::Bytes;

Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::vector<Rgb> consoleColours(std::initializer_list<std::uint16_t> words) {
    std::vector<Rgb> colours;
    for (const std::uint16_t word : words) {
        colours.push_back(palette::fromConsole(word));
    }
    return colours;
}

Bytes littleEndianWords(std::initializer_list<std::uint16_t> words) {
    Bytes bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

std::uint32_t packed(Rgb c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

TEST(ConsoleColours, WidenEachChannelByItsHighBits) {
    struct Case {
        std::uint16_t word;
        Rgb rgb;
    };
    const Case cases[] = {
        {0x0000, {0, 0, 0}},
        {0x7FFF, {255, 255, 255}},
        {0x001F, {255, 0, 0}},
        {0x03E0, {0, 255, 0}},
        {0x7C00, {0, 0, 255}},
        {0x0001, {8, 0, 0}},        // 1 << 3 | 1 >> 2
        {0x0010 << 5, {0, 132, 0}}, // 16 << 3 | 16 >> 2
        {0x8000, {0, 0, 0}},        // bit 15 is no colour
        {0x4210 | 0x8000, {132, 132, 132}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(palette::fromConsole(c.word), c.rgb) << std::hex << c.word;
    }
}

TEST(ConsoleColours, ComeBackFromTwentyFourBits) {
    for (std::uint32_t word = 0; word < 0x10000; ++word) {
        ASSERT_EQ(palette::toConsole(palette::fromConsole(static_cast<std::uint16_t>(word))), word & 0x7FFF) << word;
    }
}

TEST(ColourDumps, HoldAsManyColoursAsWholeWords) {
    const Bytes whole = littleEndianWords({0x7FFF, 0x001F, 0x03E0, 0x7C00});
    Bytes full(512, 0);
    std::copy(whole.begin(), whole.end(), full.begin());
    full[511] = 0x7C; // the last colour: blue
    const palette::Reading reading = palette::read(full);
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, Kind::ColourDump);
    EXPECT_TRUE(reading.palette.fromConsole);
    ASSERT_EQ(reading.palette.colours.size(), 256u);
    EXPECT_EQ(reading.palette.colours[0], (Rgb{255, 255, 255}));
    EXPECT_EQ(reading.palette.colours[1], (Rgb{255, 0, 0}));
    EXPECT_EQ(reading.palette.colours[3], (Rgb{0, 0, 255}));
    EXPECT_EQ(reading.palette.colours[255], (Rgb{0, 0, 255}));
    for (const std::size_t size : {2u, 32u, 510u}) {
        const palette::Reading part =
            palette::read(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)));
        ASSERT_EQ(part.problem, Problem::Sound) << size;
        EXPECT_EQ(part.palette.colours.size(), size / 2);
    }
}

Bytes rgbFile(std::size_t size) {
    Bytes file(size);
    for (std::size_t i = 0; i < 768; ++i) {
        file[i] = static_cast<std::uint8_t>(i * 11 + 3);
    }
    return file;
}

TEST(RgbFiles, AreTriplesUsedAsTheyAre) {
    const palette::Reading reading = palette::read(rgbFile(768));
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, Kind::RgbTriples);
    EXPECT_FALSE(reading.palette.fromConsole);
    ASSERT_EQ(reading.palette.colours.size(), 256u);
    EXPECT_EQ(reading.palette.colours[0], (Rgb{3, 14, 25}));
    EXPECT_EQ(reading.palette.colours[255],
              (Rgb{static_cast<std::uint8_t>(765 * 11 + 3), static_cast<std::uint8_t>(766 * 11 + 3),
                   static_cast<std::uint8_t>(767 * 11 + 3)}));
}

TEST(ActFiles, TakeTheirTrailersCount) {
    struct Case {
        std::uint16_t count;
        std::size_t colours;
    };
    for (const Case c : {Case{16, 16}, Case{1, 1}, Case{256, 256}, Case{0, 256}, Case{300, 256}, Case{0xFFFF, 256}}) {
        Bytes file = rgbFile(772);
        file[768] = static_cast<std::uint8_t>(c.count >> 8);
        file[769] = static_cast<std::uint8_t>(c.count);
        file[770] = 0xFF; // no transparent colour
        file[771] = 0xFF;
        const palette::Reading reading = palette::read(file);
        ASSERT_EQ(reading.problem, Problem::Sound) << c.count;
        EXPECT_EQ(reading.kind, Kind::Act);
        EXPECT_EQ(reading.palette.colours.size(), c.colours) << c.count;
        EXPECT_EQ(reading.palette.colours[0], (Rgb{3, 14, 25}));
    }
}

TEST(JascFiles, AreReadWithEitherLineEnd) {
    for (const std::string end : {"\n", "\r\n"}) {
        const std::string text =
            "JASC-PAL" + end + "0100" + end + "3" + end + "0 0 0" + end + "255 128 7" + end + "  12\t34 56  " + end;
        const palette::Reading reading = palette::read(textBytes(text));
        ASSERT_EQ(reading.problem, Problem::Sound);
        EXPECT_EQ(reading.kind, Kind::Jasc);
        EXPECT_FALSE(reading.palette.fromConsole);
        EXPECT_EQ(reading.palette.colours, (std::vector<Rgb>{{0, 0, 0}, {255, 128, 7}, {12, 34, 56}}));
    }
}

TEST(GimpFiles, SkipTheirNameColumnsAndComments) {
    const std::string text = "GIMP Palette\r\nName: Campo\r\nColumns: 16\r\n#\r\n# a comment\r\n\r\n"
                             "  0   0   0\tPreto\r\n255 255 255 Branco com nome longo\r\n 10 20 30\r\n";
    const palette::Reading reading = palette::read(textBytes(text));
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, Kind::Gimp);
    EXPECT_EQ(reading.palette.colours, (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}, {10, 20, 30}}));
}

TEST(TextPalettes, AreToldByTheirHeaderBeforeTheirSize) {
    // 768 bytes of GIMP text is a GIMP palette, not RGB triples.
    std::string text = "GIMP Palette\n1 2 3\n";
    text.resize(768, '#');
    text[19] = '#';
    const palette::Reading reading = palette::read(textBytes(text));
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, Kind::Gimp);
    EXPECT_EQ(reading.palette.colours, (std::vector<Rgb>{{1, 2, 3}}));
}

std::string jasc(const std::string& count, const std::vector<std::string>& colours) {
    std::string text = "JASC-PAL\n0100\n" + count + "\n";
    for (const std::string& colour : colours) {
        text += colour + "\n";
    }
    return text;
}

std::string manyGimpColours(int count) {
    std::string text = "GIMP Palette\n";
    for (int i = 0; i < count; ++i) {
        text += "1 2 3\n";
    }
    return text;
}

struct BadText {
    const char* what;
    std::string text;
    Problem problem;
    std::size_t line;
};

// A case is named by what it is in failure messages.
void PrintTo(const BadText& c, std::ostream* os) {
    *os << c.what;
}

class BadTextPalettes : public testing::TestWithParam<BadText> {};

TEST_P(BadTextPalettes, NameTheProblemAndItsLine) {
    const palette::Reading reading = palette::read(textBytes(GetParam().text));
    EXPECT_EQ(reading.problem, GetParam().problem);
    EXPECT_EQ(reading.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTextPalettes,
    testing::Values(BadText{"jasc another version", "JASC-PAL\n0200\n1\n0 0 0\n", Problem::MalformedLine, 2},
                    BadText{"jasc header alone", "JASC-PAL\n", Problem::MalformedLine, 2},
                    BadText{"jasc without count", "JASC-PAL\n0100\n", Problem::WrongCount, 3},
                    BadText{"jasc count not a number", jasc("abc", {"0 0 0"}), Problem::MalformedLine, 3},
                    BadText{"jasc count with more", jasc("1 2", {"0 0 0"}), Problem::MalformedLine, 3},
                    BadText{"jasc count zero", jasc("0", {}), Problem::WrongCount, 3},
                    BadText{"jasc count 257", jasc("257", {"0 0 0"}), Problem::WrongCount, 3},
                    BadText{"jasc fewer colours than the count", jasc("3", {"0 0 0", "1 1 1"}), Problem::WrongCount, 6},
                    BadText{"jasc two values", jasc("2", {"0 0 0", "1 2"}), Problem::MalformedLine, 5},
                    BadText{"jasc four values", jasc("1", {"1 2 3 4"}), Problem::MalformedLine, 4},
                    BadText{"jasc negative value", jasc("1", {"-1 2 3"}), Problem::MalformedLine, 4},
                    BadText{"jasc value 256", jasc("2", {"0 0 0", "1 256 3"}), Problem::ValueAbove255, 5},
                    BadText{"jasc huge value", jasc("1", {"1 2 99999999999"}), Problem::MalformedLine, 4},
                    BadText{"jasc value with letters", jasc("1", {"1 2 3a"}), Problem::MalformedLine, 4},
                    BadText{"gimp two values", "GIMP Palette\nName: x\n0 0 0\n1 2\n", Problem::MalformedLine, 4},
                    BadText{"gimp value 300", "GIMP Palette\r\n# c\r\n1 300 2 name\r\n", Problem::ValueAbove255, 3},
                    BadText{"gimp word for a value", "GIMP Palette\nred 0 0\n", Problem::MalformedLine, 2},
                    BadText{"gimp no colours", "GIMP Palette\nName: x\n# nothing\n", Problem::NoColours, 0},
                    BadText{"gimp 257 colours", manyGimpColours(257), Problem::TooManyColours, 258}),
    [](const testing::TestParamInfo<BadText>& param) { return testing_support::caseName(param.param.what); });

TEST(GimpFiles, HoldUpTo256Colours) {
    const palette::Reading reading = palette::read(textBytes(manyGimpColours(256)));
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.palette.colours.size(), 256u);
}

struct StateCase {
    const char* what;
    bool zsnes;
    testing_support::Snes9xFixture how;
};

// A case is named by what it is in failure messages.
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.what;
}

class StatePalettes : public testing::TestWithParam<StateCase> {};

TEST_P(StatePalettes, GiveTheStatesColours) {
    const savestate::Video video = testing_support::sampleVideo(9);
    const Bytes file =
        GetParam().zsnes ? testing_support::zsnesState(video) : testing_support::snes9xState(video, GetParam().how);
    const palette::Reading reading = palette::read(file);
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, GetParam().zsnes ? Kind::ZsnesState : Kind::Snes9xState);
    EXPECT_TRUE(reading.palette.fromConsole);
    ASSERT_EQ(reading.palette.colours.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(reading.palette.colours[i], palette::fromConsole(video.colours[i])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Emulators, StatePalettes,
                         testing::Values(StateCase{"snes9x current plain", false, {.version = 11}},
                                         StateCase{"snes9x current gzip", false, {.version = 11, .gzip = true}},
                                         StateCase{"snes9x older plain", false, {.version = 10}},
                                         StateCase{"snes9x older gzip", false, {.version = 6, .gzip = true}},
                                         StateCase{"snes9x without video memory", false, {.withVideoMemory = false}},
                                         StateCase{"zsnes", true, {}}),
                         [](const testing::TestParamInfo<StateCase>& param) {
                             return testing_support::caseName(param.param.what);
                         });

TEST(StatePalettes, PassAStatesProblemOn) {
    const Bytes state = testing_support::snes9xState(testing_support::sampleVideo(1), {.gzip = true});
    const palette::Reading reading = palette::read(Bytes(state.begin(), state.begin() + 200));
    EXPECT_EQ(reading.problem, Problem::State);
    EXPECT_EQ(reading.kind, Kind::Snes9xState);
    EXPECT_EQ(reading.state, savestate::Problem::GzipUnfinished);
    const Bytes zsnes = testing_support::zsnesState(testing_support::sampleVideo(1));
    const palette::Reading cutZsnes = palette::read(Bytes(zsnes.begin(), zsnes.begin() + 0x700));
    EXPECT_EQ(cutZsnes.problem, Problem::State);
    EXPECT_EQ(cutZsnes.kind, Kind::ZsnesState);
    EXPECT_EQ(cutZsnes.state, savestate::Problem::CutShort);
}

class ImagePalettes : public testing::TestWithParam<bool> {};

TEST_P(ImagePalettes, StartAtTheAddressWithTheCopierHeaderRule) {
    const bool header = GetParam();
    testing_support::ImageBuilder image(0x40000, header, 0xEE);
    image.put(0xC12340, littleEndianWords({0x7FFF, 0x001F, 0x8000 | 0x03E0, 0x7C00}));
    const palette::Reading reading = palette::read(image.bytes(), 0xC12340);
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.kind, Kind::Image);
    EXPECT_TRUE(reading.palette.fromConsole);
    ASSERT_EQ(reading.palette.colours.size(), 256u);
    EXPECT_EQ(std::vector<Rgb>(reading.palette.colours.begin(), reading.palette.colours.begin() + 5),
              consoleColours({0x7FFF, 0x001F, 0x03E0, 0x7C00, 0xEEEE}));
    // Banks 0x80-0xBF name the same bytes.
    EXPECT_EQ(palette::read(image.bytes(), 0x812340).palette.colours, reading.palette.colours);
}

TEST_P(ImagePalettes, EndWithTheImage) {
    const bool header = GetParam();
    testing_support::ImageBuilder image(0x8000, header, 0x00);
    image.put(0xC07FF0, littleEndianWords({1, 2, 3, 4, 5, 6, 7, 8}));
    const palette::Reading reading = palette::read(image.bytes(), 0xC07FF0);
    ASSERT_EQ(reading.problem, Problem::Sound);
    EXPECT_EQ(reading.palette.colours, consoleColours({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(palette::row(reading.palette, 2, 1).has_value());
    EXPECT_FALSE(palette::row(reading.palette, 4, 0).has_value());
    EXPECT_EQ(palette::read(image.bytes(), 0xC07FFE).palette.colours.size(), 1u);
    for (const std::uint32_t address : {0xC07FFFu, 0xC08000u, 0xFFFFFEu, 0x7E0000u, 0x400000u, 0x1C00000u}) {
        EXPECT_EQ(palette::read(image.bytes(), address).problem, Problem::AddressOutsideImage) << std::hex << address;
    }
}

INSTANTIATE_TEST_SUITE_P(CopierHeader, ImagePalettes, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
    return param.param ? std::string("WithHeader") : std::string("WithoutHeader");
});

TEST(ImagePalettes, NeedAnAddressAndOnlyThemTakeOne) {
    const testing_support::ImageBuilder image(0x8000, true);
    const palette::Reading without = palette::read(image.bytes());
    EXPECT_EQ(without.problem, Problem::ImageWithoutAddress);
    EXPECT_EQ(without.kind, Kind::Image);
    // A 512-byte file is a dump, even though 512 is the copier header's size: an image holds cartridge data.
    const palette::Reading dump = palette::read(Bytes(512, 0), 0xC00000);
    EXPECT_EQ(dump.problem, Problem::AddressWithoutImage);
    EXPECT_EQ(dump.kind, Kind::ColourDump);
    const palette::Reading text = palette::read(textBytes("GIMP Palette\n1 2 3\n"), 0xC00000);
    EXPECT_EQ(text.problem, Problem::AddressWithoutImage);
    EXPECT_EQ(text.kind, Kind::Gimp);
}

// A file of RGB colours whose first colour is #1F8B08 opens as a gzip stream does: one that inflates to no state is
// told by its size. A damaged gzip stream of no size of the colour files' stays a state that cannot be read.
TEST(Sources, OpeningAsGzipButNoStateAreToldByTheirSize) {
    for (const std::size_t size : {std::size_t{768}, std::size_t{772}}) {
        Bytes file = rgbFile(size);
        file[0] = 0x1F;
        file[1] = 0x8B;
        file[2] = 0x08;
        const palette::Reading reading = palette::read(file);
        ASSERT_EQ(reading.problem, Problem::Sound) << size;
        EXPECT_EQ(reading.kind, size == 768 ? Kind::RgbTriples : Kind::Act);
        EXPECT_EQ(reading.palette.colours[0], (Rgb{0x1F, 0x8B, 0x08}));
    }
    Bytes damaged(1000, 0);
    damaged[0] = 0x1F;
    damaged[1] = 0x8B;
    damaged[2] = 0x08;
    const palette::Reading state = palette::read(damaged);
    EXPECT_EQ(state.problem, Problem::State);
    EXPECT_EQ(state.kind, Kind::Snes9xState);
}

TEST(Sources, OfNoKnownKindAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
        Problem problem;
    };
    const Case cases[] = {
        {"empty", {}, Problem::Unrecognised},
        {"odd dump", Bytes(31, 1), Problem::OddSizedDump},
        {"one byte", Bytes(1, 1), Problem::OddSizedDump},
        {"514 bytes", Bytes(514, 0), Problem::Unrecognised},
        {"769 bytes", Bytes(769, 0), Problem::Unrecognised},
        {"one unit and one byte", Bytes(0x8001, 0), Problem::Unrecognised},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(palette::read(c.file).problem, c.problem) << c.what;
    }
}

palette::Palette paletteOf(std::size_t colours) {
    palette::Palette p;
    for (std::size_t i = 0; i < colours; ++i) {
        p.colours.push_back({static_cast<std::uint8_t>(i), 0, 0});
    }
    return p;
}

TEST(Rows, AreWholeOrNotHeld) {
    struct Case {
        std::size_t colours;
        int bpp;
        int row;
        bool held;
    };
    const Case cases[] = {
        {256, 2, 0, true}, {256, 2, 63, true}, {256, 2, 64, false}, {256, 4, 15, true},  {256, 4, 16, false},
        {256, 8, 0, true}, {256, 8, 1, false}, {20, 4, 0, true},    {20, 4, 1, false},   {20, 2, 4, true},
        {20, 2, 5, false}, {3, 2, 0, false},   {16, 8, 0, false},   {256, 2, -1, false},
    };
    for (const Case& c : cases) {
        const auto row = palette::row(paletteOf(c.colours), c.bpp, c.row);
        ASSERT_EQ(row.has_value(), c.held) << c.colours << " colours, " << c.bpp << " bpp, row " << c.row;
        if (row) {
            const std::size_t size = std::size_t{1} << c.bpp;
            ASSERT_EQ(row->size(), size);
            for (std::size_t i = 0; i < size; ++i) {
                EXPECT_EQ(row->at(i).r, static_cast<std::uint8_t>(static_cast<std::size_t>(c.row) * size + i));
            }
        }
    }
}

void expectDistinctStandIns(const std::vector<Rgb>& row, const std::vector<Rgb>& entries, bool console) {
    ASSERT_EQ(entries.size(), row.size());
    std::set<std::uint32_t> seen;
    std::set<std::uint32_t> firsts;
    for (std::size_t i = 0; i < row.size(); ++i) {
        EXPECT_TRUE(seen.insert(packed(entries[i])).second) << "entry " << i << " repeats";
        if (firsts.insert(packed(row[i])).second) {
            EXPECT_EQ(entries[i], row[i]) << "the first entry of a colour keeps it: " << i;
        }
        if (console) {
            EXPECT_EQ(palette::toConsole(entries[i]), palette::toConsole(row[i])) << i;
        } else {
            EXPECT_LE(std::abs(entries[i].r - row[i].r), 7) << i;
            EXPECT_LE(std::abs(entries[i].g - row[i].g), 7) << i;
            EXPECT_LE(std::abs(entries[i].b - row[i].b), 7) << i;
        }
    }
}

TEST(RepeatedColours, OfTheConsoleChangeOnlyTheLowBitsInTheWrittenOrder) {
    const std::vector<Rgb> row = consoleColours({0x0000, 0x7FFF, 0x0000, 0x0000, 0x7FFF, 0x001F, 0x0000, 0x001F});
    const std::vector<Rgb> entries = palette::distinctEntries(row, true);
    expectDistinctStandIns(row, entries, true);
    // Candidate k flips blue's low bits by k & 7 first: black becomes 00 00 01, then 00 00 02; white's first
    // stand-in flips its blue's lowest bit; red (FF 00 00) likewise.
    const std::vector<Rgb> expected = {{0, 0, 0},       {255, 255, 255}, {0, 0, 1}, {0, 0, 2},
                                       {255, 255, 254}, {255, 0, 0},     {0, 0, 3}, {255, 0, 1}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(palette::distinctEntries(row, true), entries);
}

TEST(RepeatedColours, OfTheConsoleFitAWholeRowOfOneColour) {
    for (const int word : {0x0000, 0x7FFF, 0x4210, 0x1234}) {
        const std::vector<Rgb> row(256, palette::fromConsole(static_cast<std::uint16_t>(word)));
        expectDistinctStandIns(row, palette::distinctEntries(row, true), true);
    }
}

TEST(RepeatedColours, OfRgbTakeTheNearestUnusedColour) {
    // Distance 1 first, in the order of the offsets (-1,0,0), (0,-1,0), (0,0,-1), (0,0,1), (0,1,0), (1,0,0).
    const std::vector<Rgb> row = {{10, 10, 10}, {10, 10, 10}, {9, 10, 10}, {10, 10, 10}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Rgb> entries = palette::distinctEntries(row, false);
    expectDistinctStandIns(row, entries, false);
    // The second 10 10 10 cannot take 9 10 10: a later entry keeps it.
    const std::vector<Rgb> expected = {{10, 10, 10}, {10, 9, 10}, {9, 10, 10}, {10, 10, 9}, {0, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(entries, expected);
}

TEST(RepeatedColours, OfRgbFitAWholeRowOfOneColourAtACorner) {
    for (const Rgb colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{0, 255, 128}}) {
        const std::vector<Rgb> row(256, colour);
        expectDistinctStandIns(row, palette::distinctEntries(row, false), false);
    }
}

TEST(TheWayBack, FindsEachEntrysIndexAndNothingElse) {
    const std::vector<Rgb> row = consoleColours({0x0000, 0x0000, 0x7FFF, 0x0000, 0x1234, 0x7FFF, 0x0001, 0x0000, 0x0000,
                                                 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000});
    const std::vector<Rgb> entries = palette::distinctEntries(row, true);
    const palette::Lookup lookup(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(lookup.indexOf(entries[i]), i);
        // Each stand-in goes back to the console colour of its index.
        EXPECT_EQ(palette::toConsole(entries[i]), palette::toConsole(row[i]));
    }
    EXPECT_EQ(lookup.indexOf({1, 2, 3}), std::nullopt);
    EXPECT_EQ(lookup.indexOf({0, 0, 255}), std::nullopt);
    // A lookup over colours that repeat gives the first index.
    const palette::Lookup raw(row);
    EXPECT_EQ(raw.indexOf(palette::fromConsole(0x0000)), 0u);
    EXPECT_EQ(raw.indexOf(palette::fromConsole(0x7FFF)), 2u);
}

} // namespace

// The save-state reader against states built from the emulators' public layouts: every field read back, the
// versions' layouts, gzip, and every way a state can be bad.
#include "savestate/savestate.h"
#include "states.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using savestate::Problem;
using testing_support::Bytes;
using testing_support::Snes9xFixture;

void expectSameVideo(const savestate::Video& got, const savestate::Video& want, bool withMemory) {
    EXPECT_EQ(got.colours, want.colours);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.bg3Priority, want.bg3Priority);
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE("background " + std::to_string(n + 1));
        const savestate::Background& a = got.backgrounds[n];
        const savestate::Background& b = want.backgrounds[n];
        EXPECT_EQ(a.mapAddress, b.mapAddress);
        EXPECT_EQ(a.tileAddress, b.tileAddress);
        EXPECT_EQ(a.bigTiles, b.bigTiles);
        EXPECT_EQ(a.wideMap, b.wideMap);
        EXPECT_EQ(a.tallMap, b.tallMap);
        EXPECT_EQ(a.scrollX, b.scrollX);
        EXPECT_EQ(a.scrollY, b.scrollY);
    }
    if (withMemory) {
        EXPECT_EQ(got.memory, want.memory);
    } else {
        EXPECT_TRUE(got.memory.empty());
    }
}

struct Snes9xCase {
    const char* what;
    Snes9xFixture how;
};

// A case is named by what it is in failure messages.
void PrintTo(const Snes9xCase& c, std::ostream* os) {
    *os << c.what;
}

class Snes9xStates : public testing::TestWithParam<Snes9xCase> {};

TEST_P(Snes9xStates, GiveBackEveryColourRegisterAndByteOfVideoMemory) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const savestate::Video video = testing_support::sampleVideo(seed);
        const savestate::Reading reading = savestate::read(testing_support::snes9xState(video, GetParam().how));
        ASSERT_EQ(reading.problem, Problem::Sound);
        EXPECT_EQ(reading.emulator, savestate::Emulator::Snes9x);
        EXPECT_EQ(reading.version, GetParam().how.version);
        EXPECT_EQ(reading.compressed, GetParam().how.gzip);
        expectSameVideo(reading.video, video, true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    VersionsAndForms, Snes9xStates,
    testing::Values(Snes9xCase{"version 11 plain", {.version = 11}},
                    Snes9xCase{"version 11 gzip", {.version = 11, .gzip = true}},
                    Snes9xCase{"version 10 without CGSavedByte", {.version = 10}},
                    Snes9xCase{"version 6 gzip", {.version = 6, .gzip = true}},
                    Snes9xCase{"version 12", {.version = 12}}, Snes9xCase{"version 14", {.version = 14}},
                    Snes9xCase{"video memory length packed", {.version = 11, .packedVideoMemoryLength = true}}),
    [](const testing::TestParamInfo<Snes9xCase>& param) { return testing_support::caseName(param.param.what); });

TEST(Snes9xState, AnOlderStateReadAsACurrentOneWouldShiftEveryColour) {
    // The same bytes under the two headers: only the version tells where the colours start.
    savestate::Video video = testing_support::sampleVideo(5);
    Bytes older = testing_support::snes9xState(video, {.version = 10});
    const savestate::Reading asOlder = savestate::read(older);
    ASSERT_EQ(asOlder.problem, Problem::Sound);
    EXPECT_EQ(asOlder.video.colours, video.colours);
    older[12] = '1'; // "0010" becomes "0011"
    const savestate::Reading asCurrent = savestate::read(older);
    ASSERT_EQ(asCurrent.problem, Problem::Sound);
    EXPECT_NE(asCurrent.video.colours, video.colours);
}

TEST(Snes9xState, RegistersBecomeByteAddressesAndSizes) {
    // BG1's map at word 0x7C00 (register 0x7C) is byte 0xF800; tiles at word 0x7000 are byte 0xE000.
    savestate::Video video;
    video.mode = 1;
    video.bg3Priority = true;
    video.backgrounds[0] = {.mapAddress = 0xF800,
                            .tileAddress = 0xE000,
                            .bigTiles = true,
                            .wideMap = true,
                            .tallMap = false,
                            .scrollX = 0x3FF,
                            .scrollY = 0x100};
    video.backgrounds[3] = {.mapAddress = 0x0800,
                            .tileAddress = 0x2000,
                            .bigTiles = false,
                            .wideMap = false,
                            .tallMap = true,
                            .scrollX = 0,
                            .scrollY = 7};
    const Bytes state = testing_support::snes9xState(video);
    const savestate::Reading reading = savestate::read(state, savestate::Need::Colours);
    ASSERT_EQ(reading.problem, Problem::Sound);
    expectSameVideo(reading.video, video, false);
}

// A state's file may say addresses that no register holds (a damaged or made-up state): they are read in the
// registers' steps, 2 KiB for a map and 8 KiB for tiles, so that no tile of a layer runs past video memory's end.
TEST(SaveStates, AddressesOffTheRegistersStepsAreReadAsTheRegistersHoldThem) {
    savestate::Video video = testing_support::sampleVideo(3);
    video.mode = 1;
    video.backgrounds[0].mapAddress = 0xFFFE;
    video.backgrounds[0].tileAddress = 0xFFF0;
    video.backgrounds[1].mapAddress = 0x0810;
    video.backgrounds[1].tileAddress = 0x3FC0;
    for (const Bytes& state : {testing_support::snes9xState(video), testing_support::zsnesState(video)}) {
        const savestate::Reading reading = savestate::read(state);
        ASSERT_EQ(reading.problem, Problem::Sound);
        EXPECT_EQ(reading.video.backgrounds[0].mapAddress, 0xF800u);
        EXPECT_EQ(reading.video.backgrounds[0].tileAddress, 0xE000u);
        EXPECT_EQ(reading.video.backgrounds[1].mapAddress, 0x0800u);
        EXPECT_EQ(reading.video.backgrounds[1].tileAddress, 0x2000u);
    }
}

TEST(Snes9xState, TheColoursAloneNeedNoVideoMemoryBlock) {
    const savestate::Video video = testing_support::sampleVideo(2);
    const Bytes state = testing_support::snes9xState(video, {.withVideoMemory = false});
    const savestate::Reading colours = savestate::read(state, savestate::Need::Colours);
    ASSERT_EQ(colours.problem, Problem::Sound);
    expectSameVideo(colours.video, video, false);
    EXPECT_EQ(savestate::read(state).problem, Problem::NoVideoMemoryBlock);
}

TEST(ZsnesState, GivesBackEveryColourRegisterAndByteOfVideoMemory) {
    for (unsigned seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        savestate::Video video = testing_support::sampleVideo(seed);
        const savestate::Reading reading = savestate::read(testing_support::zsnesState(video));
        ASSERT_EQ(reading.problem, Problem::Sound);
        EXPECT_EQ(reading.emulator, savestate::Emulator::Zsnes);
        EXPECT_EQ(reading.version, 143);
        EXPECT_FALSE(reading.compressed);
        expectSameVideo(reading.video, video, true);
    }
}

TEST(ZsnesState, TheColoursAloneNeedOnlyTheFileThroughThem) {
    const savestate::Video video = testing_support::sampleVideo(4);
    Bytes state = testing_support::zsnesState(video);
    state.resize(0x618 + 512);
    const savestate::Reading colours = savestate::read(state, savestate::Need::Colours);
    ASSERT_EQ(colours.problem, Problem::Sound);
    expectSameVideo(colours.video, video, false);
    EXPECT_EQ(savestate::read(state).problem, Problem::CutShort);
    state.pop_back();
    EXPECT_EQ(savestate::read(state, savestate::Need::Colours).problem, Problem::CutShort);
}

// Where a block's header starts in a plain snes9x state: the first "NAM:" of that name after the header line.
std::size_t blockAt(const Bytes& state, const std::string& name) {
    const std::string text(state.begin(), state.end());
    const std::size_t at = text.find(name + ":", 14);
    if (at == std::string::npos) {
        throw std::logic_error("no block " + name);
    }
    return at;
}

Bytes cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes withText(Bytes bytes, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

struct BadCase {
    const char* what;
    Bytes file;
    Problem problem;
    savestate::Need need = savestate::Need::Everything;
};

// A case is named by what it is in failure messages.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<BadCase> badStates() {
    const savestate::Video video = testing_support::sampleVideo(7);
    const Bytes plain = testing_support::snes9xState(video);
    const Bytes gzip = testing_support::gzipped(plain);
    const std::size_t ppu = blockAt(plain, "PPU");
    const std::size_t vra = blockAt(plain, "VRA");
    Bytes damaged = gzip;
    for (std::size_t i = 100; i < 140; ++i) {
        damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ 0x5A);
    }
    Bytes large = plain;
    large.resize(savestate::mostInflatedBytes + 1, 0);
    return {
        {"empty file", {}, Problem::NotAState},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, Problem::NotAState},
        {"gzip of no state", testing_support::gzipped(Bytes(1000, 'x')), Problem::NotAState},
        {"header without version", cut(plain, 12), Problem::MalformedHeader},
        {"version not digits", withText(plain, 9, "00a1"), Problem::MalformedHeader},
        {"header line not ended", withText(plain, 13, " "), Problem::MalformedHeader},
        {"version 5", withText(plain, 9, "0005"), Problem::UnknownVersion},
        {"version 15", withText(plain, 9, "0015"), Problem::UnknownVersion},
        {"cut after the header", cut(plain, 14), Problem::CutShort},
        {"cut before the PPU block", cut(plain, ppu), Problem::CutShort},
        {"cut inside a block header", cut(plain, ppu + 5), Problem::CutShort},
        {"cut inside the PPU block", cut(plain, ppu + 11 + 100), Problem::BlockPastEnd},
        {"cut inside the VRA block", cut(plain, vra + 11 + 0x8000), Problem::BlockPastEnd},
        {"cut before the VRA block", cut(plain, vra), Problem::CutShort},
        {"block length not digits", withText(plain, ppu + 4, "00x000"), Problem::MalformedBlock},
        {"block length zero", withText(plain, ppu + 4, "000000"), Problem::MalformedBlock},
        {"block name lower case", withText(plain, ppu, "ppu"), Problem::MalformedBlock},
        {"block header without colon", withText(plain, ppu + 10, ";"), Problem::MalformedBlock},
        {"no PPU block", testing_support::snes9xState(video, {.withColours = false}), Problem::NoColourBlock},
        {"PPU block short of the last colour", testing_support::snes9xState(video, {.ppuBytes = 64 + 511}),
         Problem::ColourBlockShort},
        {"version 10 PPU block short of the last colour",
         testing_support::snes9xState(video, {.version = 10, .ppuBytes = 63 + 511}), Problem::ColourBlockShort},
        {"no VRA block", testing_support::snes9xState(video, {.withVideoMemory = false}), Problem::NoVideoMemoryBlock},
        {"VRA block short", testing_support::snes9xState(video, {.videoMemoryBytes = 0xFFFF}),
         Problem::VideoMemoryShort},
        {"gzip damaged", damaged, Problem::GzipDamaged},
        {"gzip cut in half", cut(gzip, gzip.size() / 2), Problem::GzipUnfinished},
        {"gzip cut before its trailer", cut(gzip, gzip.size() - 4), Problem::GzipUnfinished},
        {"gzip header alone", cut(gzip, 10), Problem::GzipUnfinished},
        {"gzip past 16 MiB", testing_support::gzipped(large), Problem::GzipTooLarge},
        {"zsnes cut before the colours", cut(testing_support::zsnesState(video), 0x617), Problem::CutShort,
         savestate::Need::Colours},
        {"zsnes cut inside the video memory", cut(testing_support::zsnesState(video), 0x20C13 + 0xFFFF),
         Problem::CutShort},
    };
}

class BadStates : public testing::TestWithParam<BadCase> {};

TEST_P(BadStates, AreRefusedWithWhatIsWrong) {
    EXPECT_EQ(savestate::read(GetParam().file, GetParam().need).problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStates, testing::ValuesIn(badStates()),
                         [](const testing::TestParamInfo<BadCase>& param) {
                             return testing_support::caseName(param.param.what);
                         });

TEST(Snes9xState, SixteenMiBInflatedIsStillRead) {
    // The limit itself is allowed: a state padded with a block of its own to exactly 16 MiB.
    const savestate::Video video = testing_support::sampleVideo(3);
    Bytes state = testing_support::snes9xState(video);
    const std::size_t padding = savestate::mostInflatedBytes - state.size() - 11;
    const std::string header = "PAD:------:";
    state.insert(state.end(), header.begin(), header.end());
    const std::size_t at = state.size() - 11;
    state[at + 6] = static_cast<std::uint8_t>(padding >> 24);
    state[at + 7] = static_cast<std::uint8_t>(padding >> 16);
    state[at + 8] = static_cast<std::uint8_t>(padding >> 8);
    state[at + 9] = static_cast<std::uint8_t>(padding);
    state.resize(savestate::mostInflatedBytes, 0);
    const savestate::Reading reading = savestate::read(testing_support::gzipped(state));
    ASSERT_EQ(reading.problem, Problem::Sound);
    expectSameVideo(reading.video, video, true);
}

TEST(Snes9xState, EveryCutBeforeTheVideoMemoryEndsIsRefusedAndNoneAfter) {
    const savestate::Video video = testing_support::sampleVideo(6);
    const Bytes state = testing_support::snes9xState(video);
    const std::size_t end = blockAt(state, "VRA") + 11 + savestate::videoMemoryBytes;
    for (std::size_t size = 0; size < end; size += size < 2000 ? 1 : 997) {
        EXPECT_NE(savestate::read(cut(state, size)).problem, Problem::Sound) << size << " bytes";
    }
    for (const std::size_t size : {end, end + 1, end + 11, state.size()}) {
        EXPECT_EQ(savestate::read(cut(state, size)).problem, Problem::Sound) << size << " bytes";
    }
}

TEST(States, AreToldByTheirHeadersOrAGzipStream) {
    const savestate::Video video = testing_support::sampleVideo(1);
    EXPECT_TRUE(savestate::looksLikeState(testing_support::snes9xState(video)));
    EXPECT_TRUE(savestate::looksLikeState(testing_support::snes9xState(video, {.gzip = true})));
    EXPECT_TRUE(savestate::looksLikeState(testing_support::zsnesState(video)));
    EXPECT_FALSE(savestate::looksLikeState(Bytes{'#', '!', 's', '9'}));
    EXPECT_FALSE(savestate::looksLikeState(Bytes(512, 0)));
}

} // namespace

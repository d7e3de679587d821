// Rom: loading with and without copier header, the address forms of seek and tell, reads and conversions.
#include "rom/rom.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace testing_support;

namespace {

constexpr auto RomOffset = AddressMode::RomOffset;
constexpr auto HiRom = AddressMode::HiRom;
constexpr auto LoRom = AddressMode::LoRom;
AddressMode mode(std::uint32_t bits) {
    return static_cast<AddressMode>(bits);
}

// A Rom loaded from a file of `fileSize` zero bytes written to a temporary folder.
class LoadedRom : public ::testing::Test {
protected:
    void loadFile(std::uint32_t fileSize, Rom& rom, const std::string& name = "image.sfc") {
        writeFile(dir / name, Bytes(fileSize, 0));
        rom.setPath((dir / name).string().c_str());
        ASSERT_EQ(rom.load(), 0);
    }
    TempDir dir;
};

TEST_F(LoadedRom, FileSizeDecidesTheCopierHeader) {
    struct Case {
        std::uint32_t fileSize;
        int header;
        std::uint32_t pos;
    };
    // A copier header is exactly 512 bytes: any other size beyond whole 32 KiB units is no image, and a Rom holds
    // it as it is, without a header (the programs refuse it).
    for (const Case c : {Case{0x100000, 0, 0}, Case{0x100200, 1, 512}, Case{0, 0, 0}, Case{0x8000, 0, 0},
                         Case{0x8200, 1, 512}, Case{0x8001, 0, 0}, Case{0x81FF, 0, 0}, Case{0x8201, 0, 0}}) {
        SCOPED_TRACE(c.fileSize);
        Rom rom;
        loadFile(c.fileSize, rom);
        EXPECT_EQ(rom.size, c.fileSize);
        EXPECT_EQ(rom.header, c.header);
        EXPECT_EQ(rom.pos, c.pos);
    }
}

TEST_F(LoadedRom, HeaderFlagIsNeverCleared) {
    Rom rom;
    loadFile(0x100200, rom, "with-header.smc");
    loadFile(0x100000, rom, "without-header.sfc");
    EXPECT_EQ(rom.header, 1);
    EXPECT_EQ(rom.pos, 512u);
    EXPECT_EQ(rom.size, 0x100000u);

    Rom preset;
    preset.header = 1;
    loadFile(0x100000, preset, "without-header.sfc");
    EXPECT_EQ(preset.header, 1);
    EXPECT_EQ(preset.pos, 512u);
}

TEST_F(LoadedRom, MissingFileReportsItsPathAndKeepsTheImage) {
    Rom rom;
    writeFile(dir / "image.sfc", {0xAB, 0xCD});
    rom.setPath((dir / "image.sfc").string().c_str());
    ASSERT_EQ(rom.load(), 0);

    const std::string missing = (dir / "missing.smc").string();
    rom.setPath(missing.c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.load(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Erro ao abrir arquivo [" + missing + "]\n");
    ASSERT_EQ(rom.size, 2u);
    EXPECT_EQ(rom.data[0], 0xAB);
    EXPECT_EQ(rom.data[1], 0xCD);
}

TEST_F(LoadedRom, PathTooLongForTheFieldIsNotCut) {
    // A file whose name is the first 255 characters of the path: a cut path would open it.
    const std::string prefix = (dir / "").string();
    const std::string fits = prefix + std::string(255 - prefix.size(), 'a');
    writeFile(fits, Bytes(16, 0));
    Rom rom;
    rom.setPath(fits.c_str());
    EXPECT_EQ(std::string(rom.romPath), fits);

    rom.setPath((fits + "b").c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.load(), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rom.data, nullptr);
}

struct SeekCase {
    bool header;
    std::uint32_t address;
    std::uint32_t mode;
    std::uint32_t pos;
};

class Seek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(Seek, PutsThePositionOnTheNamedByte) {
    const SeekCase c = GetParam();
    Rom rom;
    rom.header = c.header;
    rom.seek(c.address, mode(c.mode));
    EXPECT_EQ(rom.pos, c.pos);
}

INSTANTIATE_TEST_SUITE_P(
    AddressForms, Seek,
    ::testing::Values(SeekCase{true, 0xC0E993, 2, 0xEB93},  // HiROM, high banks
                      SeekCase{true, 0x80E993, 2, 0xEB93},  // HiROM, mirror banks
                      SeekCase{false, 0xC0E993, 2, 0xE993}, //
                      SeekCase{false, 0xFFFFFF, 2, 0x3FFFFF}, SeekCase{false, 0xBFFFFF, 2, 0x3FFFFF},
                      SeekCase{false, 0x818000, 4, 0x8000}, // LoROM
                      SeekCase{false, 0x810000, 4, 0},      // below 0x8000: previous bank
                      SeekCase{false, 0x80F000, 4, 0x7000}, SeekCase{false, 0x817000, 4, 0x7000},
                      SeekCase{true, 0x80FE00, 4, 0x8000}, SeekCase{false, 0x1234, 1, 0x1234},   // ROM offset
                      SeekCase{true, 0x1234, 1, 0x1434}, SeekCase{false, 0xC0E993, 3, 0xC0E993}, // 3 acts as RomOffset
                      SeekCase{false, 0xC0E993, 5, 0xC0E993},                                    // and so does 5
                      SeekCase{false, 0xC0E993, 7, 0xC0E993},                                    // and 7
                      SeekCase{false, 0xC0E993, 6, 0xE993},                                      // 6 acts as HiRom
                      SeekCase{false, 0xC0E993, 0, 0}, // no form: ROM offset 0
                      SeekCase{true, 0xC0E993, 8, 512},
                      // Addresses below the banks of their form name no byte, with or without header.
                      SeekCase{false, 0x7FFE00, 2, Rom::outside}, SeekCase{true, 0x7FFE00, 2, Rom::outside},
                      SeekCase{true, 0x001234, 2, Rom::outside}, SeekCase{true, 0x807E00, 4, Rom::outside},
                      SeekCase{false, 0x7F8000, 4, Rom::outside},
                      // An offset that the header would carry past 32 bits.
                      SeekCase{true, 0xFFFFFF00, 1, Rom::outside}, SeekCase{false, 0xFFFFFF00, 1, 0xFFFFFF00}),
    [](const auto& test) {
        const SeekCase& c = test.param;
        char name[64];
        std::snprintf(name, sizeof name, "mode_%u_address_%06x%s", static_cast<unsigned>(c.mode),
                      static_cast<unsigned>(c.address), c.header ? "_with_header" : "");
        return std::string(name);
    });

TEST(Tell, GivesEachAddressForm) {
    Rom rom;
    rom.header = 1;
    rom.seek(0xC0E993, HiRom);
    EXPECT_EQ(rom.tell(RomOffset), 0xE993u);
    EXPECT_EQ(rom.tell(HiRom), 0x80E993u);
    EXPECT_EQ(rom.tell(LoRom), 0x81E993u);
    EXPECT_EQ(rom.tell(mode(0)), 0u);
    EXPECT_EQ(rom.tell(mode(8)), 0u);

    rom.pos = 0x8000; // ROM offset 0x7E00
    EXPECT_EQ(rom.tell(LoRom), 0x80FE00u);
}

TEST(Tell, SeekBackToItsAnswerKeepsThePosition) {
    for (const bool header : {false, true}) {
        for (const AddressMode m : {RomOffset, HiRom, LoRom}) {
            for (const std::uint32_t offset : {0u, 1u, 0x7FFFu, 0x8000u, 0xE993u, 0x10000u, 0x3FFFFFu}) {
                Rom rom;
                rom.header = header;
                rom.pos = offset + (header ? 512 : 0);
                const std::uint32_t before = rom.pos;
                rom.seek(rom.tell(m), m);
                EXPECT_EQ(rom.pos, before)
                    << "header " << header << " mode " << static_cast<int>(m) << " offset " << offset;
            }
        }
    }
}

TEST(Conversions, MatchTheAddressForms) {
    struct Case {
        std::uint32_t (*convert)(std::uint32_t);
        std::uint32_t in, out;
    };
    for (const Case c : {
             Case{Rom::loRomToOffset, 0x008000, 0},
             Case{Rom::loRomToOffset, 0x808000, 0},
             Case{Rom::loRomToOffset, 0x80FFFF, 0x7FFF},
             Case{Rom::loRomToOffset, 0xFFFFFF, 0x3FFFFF},
             Case{Rom::loRomToOffset, 0x810000, 0x8000},
             Case{Rom::offsetToLoRom, 0, 0x008000},
             Case{Rom::offsetToLoRom, 0x8000, 0x018000},
             Case{Rom::offsetToLoRom, 0x3FFFFF, 0x7FFFFF},
             Case{Rom::offsetToLoRom, 0x400000, 0x808000},
             Case{Rom::offsetToHiRom, 0xE993, 0xC0E993},
             Case{Rom::offsetToHiRom, 0x400000, 0xC00000},
         }) {
        EXPECT_EQ(c.convert(c.in), c.out) << std::hex << c.in;
    }
}

TEST_F(LoadedRom, ReadsAreLittleEndianAndStopAtTheImageEnd) {
    writeFile(dir / "image.sfc", {0x00, 0x27, 0xCE, 0x34, 0x12, 0xFF});
    Rom rom;
    rom.setPath((dir / "image.sfc").string().c_str());
    ASSERT_EQ(rom.load(), 0);
    rom.header = 0;
    rom.pos = 0;
    EXPECT_EQ(rom.read24(), 0xCE2700u);
    EXPECT_EQ(rom.pos, 3u);
    EXPECT_EQ(rom.read16(), 0x1234u);
    EXPECT_EQ(rom.available(), 1u);
    EXPECT_EQ(rom.read8(), 255);
    EXPECT_EQ(rom.available(), 0u);
    // Past the end nothing is read: the bytes count as 0 and the position still moves.
    EXPECT_EQ(rom.read16(), 0u);
    EXPECT_EQ(rom.pos, 8u);
    EXPECT_EQ(rom.available(), 0u);
    // A position outside every image stays there: reads never wrap around into the image.
    rom.seek(0x7FFE00, HiRom);
    EXPECT_EQ(rom.read24(), 0u);
    EXPECT_EQ(rom.pos, Rom::outside);
}

TEST(Rom, FreshObjectHoldsNoImage) {
    Rom rom;
    EXPECT_EQ(rom.data, nullptr);
    EXPECT_EQ(rom.header, 0);
    EXPECT_TRUE(rom.codeTable.empty());
    EXPECT_EQ(rom.available(), 0u);
    EXPECT_EQ(rom.read8(), 0);
}

} // namespace

// The PNG reader against pictures that pypng and a plain zlib writer made, its refusals of damaged files, and
// the indexed writer read back by the reader and checked by pngcheck.
#include "pictures.h"
#include "png/png.h"
#include "png_files.h"
#include "support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::PrintTo;
using testing_support::TempDir;

// --- Pictures made elsewhere ------------------------------------------------------------------------------

class MadeElsewhere : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ASSERT_TRUE(testing_support::pictures("samples '" + dir_->path().string() + "'"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};
TempDir* MadeElsewhere::dir_ = nullptr;

TEST_P(MadeElsewhere, EveryPixelHasTheColourThatPypngReads) {
    const std::string name = GetParam();
    const Bytes file = testing_support::readFile(*dir_ / (name + ".png"));
    const Bytes expected = testing_support::readFile(*dir_ / (name + ".rgba"));
    png::Picture picture;
    ASSERT_EQ(png::read(file, picture), png::Status::Ok);
    const png::Header& header = picture.header;
    ASSERT_EQ(expected.size(), std::size_t{header.width} * header.height * 8);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        for (std::uint32_t x = 0; x < header.width; ++x) {
            const std::uint8_t* at = expected.data() + (std::size_t{y} * header.width + x) * 8;
            const auto channel = [&](int i) { return static_cast<std::uint16_t>(at[2 * i] << 8 | at[2 * i + 1]); };
            const png::Colour want{channel(0), channel(1), channel(2), channel(3)};
            const png::Colour got = png::colourAt(picture, x, y);
            ASSERT_EQ(got, want) << "pixel (" << x << ", " << y << ") is " << got.red << "," << got.green << ","
                                 << got.blue << "," << got.alpha << "; pypng reads " << want.red << "," << want.green
                                 << "," << want.blue << "," << want.alpha;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Png, MadeElsewhere,
    ::testing::Values("grey1_plain", "grey2_plain", "grey4_plain", "grey8_plain", "grey16_plain", "indexed1_plain",
                      "indexed2_plain", "indexed4_plain", "indexed8_plain", "greyalpha8_plain", "greyalpha16_plain",
                      "rgb8_plain", "rgb16_plain", "rgba8_plain", "rgba16_plain", "grey1_adam7", "grey2_adam7",
                      "grey4_adam7", "grey8_adam7", "grey16_adam7", "indexed1_adam7", "indexed2_adam7",
                      "indexed4_adam7", "indexed8_adam7", "greyalpha8_adam7", "greyalpha16_adam7", "rgb8_adam7",
                      "rgb16_adam7", "rgba8_adam7", "rgba16_adam7", "indexed4_alpha", "grey4_key", "rgb8_key",
                      "grey2_one_pixel", "indexed2_wide", "filters_1x8", "filters_2x16", "filters_3x8", "filters_4x16"),
    [](const ::testing::TestParamInfo<const char*>& param) { return testing_support::caseName(param.param); });

// --- Files built chunk by chunk ---------------------------------------------------------------------------

using png_files::Chunk;
using png_files::fileOf;
using png_files::pixelChunk;

Chunk ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t type,
           std::uint8_t interlace = 0) {
    return png_files::headerChunk(width, height, depth, type, interlace);
}

Chunk idat(const Bytes& raw) {
    return pixelChunk(raw);
}

// A grey picture of 8 by 2 pixels at 8 bits: two rows, each its filter byte (None) and 8 samples.
const Bytes greyRows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 10, 11, 12, 13, 14, 15, 16};
// An indexed picture of 4 by 1 at 2 bits: one row, filter None, indices 0 1 2 2 in one byte.
const Chunk palette3 = {"PLTE", {0, 0, 0, 128, 128, 128, 255, 255, 255}};

struct Damage {
    const char* what;
    Bytes file;
    png::Status status;
};

Bytes cut(Bytes file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}
Bytes flipped(Bytes file, std::size_t at) {
    file[at] ^= 0x01;
    return file;
}

const Bytes sound = fileOf({ihdr(8, 2, 8, 0), idat(greyRows), {"IEND", {}}});

std::vector<Damage> damages() {
    Bytes deflated = idat(greyRows).data;
    const Bytes streamCut(deflated.begin(), deflated.end() - 6);
    deflated[deflated.size() / 2] ^= 0xFF; // inside the stream: its check fails, or its codes do
    const Bytes oneRowShort(greyRows.begin(), greyRows.begin() + 9);
    Bytes oneByteLong = greyRows;
    oneByteLong.push_back(0);
    Bytes badFilter = greyRows;
    badFilter[9] = 5;
    Bytes hugeLength = sound;
    hugeLength[8] = 0x80; // IHDR's length field: 2^31 + 13
    return {
        {"empty file", {}, png::Status::Truncated},
        {"text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, png::Status::NoSignature},
        {"signature damaged", flipped(sound, 1), png::Status::NoSignature},
        {"cut after the signature", Bytes(sound.begin(), sound.begin() + 8), png::Status::Truncated},
        {"cut inside IDAT", cut(sound, 20), png::Status::Truncated},
        {"cut inside a length field", Bytes(sound.begin(), sound.begin() + 10), png::Status::Truncated},
        {"IEND missing", cut(sound, 12), png::Status::Truncated},
        {"IHDR CRC wrong", flipped(sound, 8 + 8 + 13), png::Status::BadCrc},
        {"IDAT data damaged, CRC left", flipped(sound, 8 + 25 + 8 + 2), png::Status::BadCrc},
        {"chunk length over 2^31 - 1", hugeLength, png::Status::BadChunk},
        {"chunk type not letters", fileOf({ihdr(8, 2, 8, 0), {"ID@T", {}}, idat(greyRows), {"IEND", {}}}),
         png::Status::BadChunk},
        {"first chunk not IHDR", fileOf({idat(greyRows), ihdr(8, 2, 8, 0), {"IEND", {}}}), png::Status::BadHeader},
        {"IHDR too short", fileOf({{"IHDR", Bytes(12, 1)}, idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"width 0", fileOf({ihdr(0, 2, 8, 0), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"height over 2^31 - 1", fileOf({ihdr(8, 0x80000000, 8, 0), idat(greyRows), {"IEND", {}}}),
         png::Status::BadHeader},
        {"depth 3", fileOf({ihdr(8, 2, 3, 0), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"indexed at 16 bits", fileOf({ihdr(8, 2, 16, 3), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"RGB at 4 bits", fileOf({ihdr(8, 2, 4, 2), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"colour type 5", fileOf({ihdr(8, 2, 8, 5), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"interlace method 2", fileOf({ihdr(8, 2, 8, 0, 2), idat(greyRows), {"IEND", {}}}), png::Status::BadHeader},
        {"second IHDR", fileOf({ihdr(8, 2, 8, 0), ihdr(8, 2, 8, 0), idat(greyRows), {"IEND", {}}}),
         png::Status::BadChunk},
        {"indexed without PLTE", fileOf({ihdr(4, 1, 2, 3), idat({0, 0x1A}), {"IEND", {}}}), png::Status::BadPalette},
        {"PLTE of 5 bytes", fileOf({ihdr(4, 1, 2, 3), {"PLTE", Bytes(5, 0)}, idat({0, 0x1A}), {"IEND", {}}}),
         png::Status::BadPalette},
        {"PLTE of 5 entries at 2 bits",
         fileOf({ihdr(4, 1, 2, 3), {"PLTE", Bytes(15, 0)}, idat({0, 0x1A}), {"IEND", {}}}), png::Status::BadPalette},
        {"PLTE in a grey picture", fileOf({ihdr(8, 2, 8, 0), palette3, idat(greyRows), {"IEND", {}}}),
         png::Status::BadPalette},
        {"PLTE after IDAT", fileOf({ihdr(4, 1, 2, 3), palette3, idat({0, 0x1A}), palette3, {"IEND", {}}}),
         png::Status::BadChunk},
        {"tRNS longer than the palette",
         fileOf({ihdr(4, 1, 2, 3), palette3, {"tRNS", Bytes(4, 0)}, idat({0, 0x1A}), {"IEND", {}}}),
         png::Status::BadPalette},
        {"tRNS of a grey picture not 2 bytes",
         fileOf({ihdr(8, 2, 8, 0), {"tRNS", Bytes(6, 0)}, idat(greyRows), {"IEND", {}}}), png::Status::BadPalette},
        {"tRNS with an alpha channel",
         fileOf({ihdr(8, 1, 8, 4), {"tRNS", Bytes(2, 0)}, idat(Bytes(17, 0)), {"IEND", {}}}), png::Status::BadChunk},
        {"unknown critical chunk", fileOf({ihdr(8, 2, 8, 0), {"ABCD", {1, 2}}, idat(greyRows), {"IEND", {}}}),
         png::Status::UnknownCritical},
        {"IDAT chunks apart",
         fileOf({ihdr(8, 2, 8, 0), idat(greyRows), {"tEXt", {'a', 0}}, idat(greyRows), {"IEND", {}}}),
         png::Status::BadChunk},
        {"no IDAT", fileOf({ihdr(8, 2, 8, 0), {"IEND", {}}}), png::Status::BadChunk},
        {"IEND with data", fileOf({ihdr(8, 2, 8, 0), idat(greyRows), {"IEND", {0}}}), png::Status::BadChunk},
        {"zlib stream damaged", fileOf({ihdr(8, 2, 8, 0), {"IDAT", deflated}, {"IEND", {}}}),
         png::Status::BadPixelData},
        {"zlib stream cut", fileOf({ihdr(8, 2, 8, 0), {"IDAT", streamCut}, {"IEND", {}}}), png::Status::BadPixelData},
        {"one row short", fileOf({ihdr(8, 2, 8, 0), idat(oneRowShort), {"IEND", {}}}), png::Status::BadPixelData},
        {"one byte too many", fileOf({ihdr(8, 2, 8, 0), idat(oneByteLong), {"IEND", {}}}), png::Status::BadPixelData},
        {"filter 5", fileOf({ihdr(8, 2, 8, 0), idat(badFilter), {"IEND", {}}}), png::Status::BadFilter},
        {"index past the palette", fileOf({ihdr(4, 1, 2, 3), palette3, idat({0, 0x1B}), {"IEND", {}}}),
         png::Status::IndexOutsidePalette},
        {"more pixels than the data can hold",
         fileOf({ihdr(0x7FFFFFFF, 0x7FFFFFFF, 16, 6), idat(greyRows), {"IEND", {}}}), png::Status::TooLarge},
    };
}

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsRefusedWithItsReason) {
    png::Picture picture;
    EXPECT_EQ(png::read(GetParam().file, picture), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Png, DamagedFile, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                             return testing_support::caseName(param.param.what);
                         });

// An unknown chunk that a reader must understand is named, so that the message can say which.
TEST(PngReader, NamesAnUnknownCriticalChunk) {
    png::Picture picture;
    EXPECT_EQ(png::read(fileOf({ihdr(8, 2, 8, 0), {"ABCD", {1, 2}}, idat(greyRows), {"IEND", {}}}), picture),
              png::Status::UnknownCritical);
    EXPECT_EQ(picture.unknownChunk, "ABCD");
}

// The rows come one at a time in the file's order, an Adam7 picture's pass after pass, each pixel once and where
// its row says; a stream that gives a byte more than the rows is refused once they are read.
TEST(RowReader, GivesEveryPixelOnceInItsPlace) {
    const auto greyAt = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 16 + y); };
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "Adam7" : "plain");
        const Bytes file = png_files::greyPicture(11, 9, 0, 8, interlaced, greyAt);
        png::Picture picture;
        ASSERT_EQ(png::readChunks(file, picture), png::Status::Ok);
        png::RowReader reader(picture);
        png::RowReader::Row row;
        std::vector<int> seen(11 * 9, 0);
        std::uint32_t lastY = 0;
        int rows = 0;
        while (reader.next(row)) {
            if (!interlaced) {
                EXPECT_EQ(row.y, rows == 0 ? 0 : lastY + 1);
            }
            lastY = row.y;
            ++rows;
            for (std::uint32_t i = 0; i < row.width; ++i) {
                const std::uint32_t x = row.firstX + i * row.stepX;
                ASSERT_LT(x, 11u);
                EXPECT_EQ(row.bytes[i], greyAt(x, row.y)) << x << ", " << row.y;
                ++seen[row.y * 11 + x];
            }
        }
        EXPECT_EQ(reader.status(), png::Status::Ok);
        EXPECT_EQ(rows, interlaced ? 2 + 2 + 1 + 3 + 2 + 5 + 4 : 9); // the rows of passes 1 to 7 that hold pixels
        EXPECT_EQ(seen, std::vector<int>(11 * 9, 1));
    }
    Bytes longer(11 * 9 + 9 + 1, 0); // the rows and their filter bytes, and a byte more
    const Bytes file = fileOf({ihdr(11, 9, 8, 0), idat(longer), {"IEND", {}}});
    png::Picture picture;
    ASSERT_EQ(png::readChunks(file, picture), png::Status::Ok);
    png::RowReader reader(picture);
    png::RowReader::Row row;
    int rows = 0;
    while (reader.next(row)) {
        ++rows;
    }
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(reader.status(), png::Status::BadPixelData);
}

TEST(PngReader, PassesOverAncillaryChunksAndWhatFollowsIend) {
    Bytes file = fileOf({ihdr(8, 2, 8, 0),
                         {"gAMA", {0, 1, 0x86, 0xA0}},
                         {"tEXt", {'k', 0, 'v'}},
                         {"tEXt", {0, 'x'}},
                         idat(greyRows),
                         {"zzzz", {}},
                         {"IEND", {}}});
    file.insert(file.end(), {1, 2, 3});
    png::Picture picture;
    ASSERT_EQ(png::read(file, picture), png::Status::Ok);
    // The text without a keyword says nothing.
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0].keyword, "k");
    EXPECT_EQ(picture.texts[0].text, "v");
    EXPECT_EQ(png::sampleAt(picture, 7, 1, 0), 16);
}

// --- The writer -------------------------------------------------------------------------------------------

class IndexedWriter : public ::testing::TestWithParam<int> {};

TEST_P(IndexedWriter, WritesWhatTheReaderAndPngcheckTakeBack) {
    const auto depth = static_cast<std::uint8_t>(GetParam());
    // A width that leaves part of each row's last byte unused at every depth below 8.
    const std::uint32_t width = 13, height = 5;
    Bytes indices(width * height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>(i * 7 % (1u << depth));
    }
    // The rows as the writer takes them: the indices packed from the highest bits, no filter byte.
    const std::size_t pitch = (width * depth + 7) / 8;
    Bytes rows(pitch * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = x * depth;
            rows[y * pitch + bit / 8] |= static_cast<std::uint8_t>(indices[y * width + x] << (8 - depth - bit % 8));
        }
    }
    png::IndexedPicture written{width, height, depth, {}, {{"conversor", "bpp=2 bytes=16"}}, rows};
    for (unsigned i = 0; i < 1u << depth; ++i) {
        const auto level = static_cast<std::uint16_t>(i * 257 * 255 / ((1u << depth) - 1));
        written.palette.push_back({level, level, 0, 0xFFFF});
    }
    const std::optional<Bytes> made = png::writeIndexed(written);
    ASSERT_TRUE(made);
    const Bytes& file = *made;

    png::Picture picture;
    ASSERT_EQ(png::read(file, picture), png::Status::Ok);
    EXPECT_EQ(picture.header.colourType, png::ColourType::Indexed);
    EXPECT_EQ(picture.header.bitDepth, depth);
    EXPECT_EQ(picture.palette, written.palette);
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0].text, "bpp=2 bytes=16");
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(png::sampleAt(picture, x, y, 0), indices[y * width + x]) << x << ", " << y;
        }
    }
    TempDir dir;
    testing_support::writeFile(dir / "written.png", file);
    EXPECT_TRUE(testing_support::pngcheckPasses(dir / "written.png"));
}

INSTANTIATE_TEST_SUITE_P(Png, IndexedWriter, ::testing::Values(1, 2, 4, 8));

// The chunk types of a file in order, read by hand rather than by the reader under test.
std::vector<std::string> chunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        types.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + length;
    }
    return types;
}

TEST(IndexedWriter, WritesTransparencyUpToTheLastEntryThatIsNotOpaque) {
    // Four entries: 0 clear, 1 opaque, 2 half seen through, 3 opaque; tRNS holds entries 0 to 2.
    const std::vector<png::Colour> palette = {
        {0x1111, 0x2222, 0x3333, 0}, {0xFFFF, 0, 0, 0xFFFF}, {0, 0xFFFF, 0, 0x8080}, {0, 0, 0xFFFF, 0xFFFF}};
    const Bytes rows = {0x1B, 0xE4}; // 8 pixels of 2 bits: 0 1 2 3 3 2 1 0
    const png::IndexedPicture written{8, 1, 2, palette, {}, rows};
    const std::optional<Bytes> made = png::writeIndexed(written);
    ASSERT_TRUE(made);
    EXPECT_EQ(chunkTypes(*made), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    png::Picture picture;
    ASSERT_EQ(png::read(*made, picture), png::Status::Ok);
    EXPECT_EQ(picture.palette, palette);
    EXPECT_EQ(png::colourAt(picture, 2, 0), palette[2]);
    TempDir dir;
    testing_support::writeFile(dir / "seen-through.png", *made);
    EXPECT_TRUE(testing_support::pngcheckPasses(dir / "seen-through.png"));

    // An opaque palette has no tRNS at all, so that the pictures written before transparency stay as they were.
    std::vector<png::Colour> opaque = palette;
    for (png::Colour& colour : opaque) {
        colour.alpha = 0xFFFF;
    }
    const std::optional<Bytes> plain = png::writeIndexed({8, 1, 2, opaque, {}, rows});
    ASSERT_TRUE(plain);
    EXPECT_EQ(chunkTypes(*plain), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
}

// The fastest level gives other bytes (a level is really passed to zlib) that read back as the same pixels; a level
// that zlib has not is no picture.
TEST(IndexedWriter, WritesAtTheLevelThePictureAsks) {
    // 64x64 pixels of 8 bits, runs and repeats that level 6 searches farther than level 1.
    Bytes rows(64 * 64);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>((i / 3) % 7 + (i / 64) % 5 * 16 + (i * 2654435761u >> 29));
    }
    std::vector<png::Colour> palette(256);
    png::IndexedPicture written{64, 64, 8, palette, {}, rows};
    const std::optional<Bytes> usual = png::writeIndexed(written);
    written.level = png::fastestLevel;
    const std::optional<Bytes> fast = png::writeIndexed(written);
    ASSERT_TRUE(usual && fast);
    EXPECT_NE(*usual, *fast);
    png::Picture picture;
    ASSERT_EQ(png::read(*fast, picture), png::Status::Ok);
    EXPECT_EQ(picture.rows, rows);
    written.level = 10;
    EXPECT_FALSE(png::writeIndexed(written));
}

class RgbWriter : public ::testing::TestWithParam<bool> {};

TEST_P(RgbWriter, WritesWhatTheReaderAndPngcheckTakeBack) {
    const bool alpha = GetParam();
    const std::uint32_t width = 7, height = 3;
    const std::size_t bytesPerPixel = alpha ? 4 : 3;
    Bytes pixels(width * height * bytesPerPixel);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::optional<Bytes> made = png::writeRgb({width, height, alpha, {{"conversor", "mapa"}}, pixels});
    ASSERT_TRUE(made);
    png::Picture picture;
    ASSERT_EQ(png::read(*made, picture), png::Status::Ok);
    EXPECT_EQ(picture.header.colourType, alpha ? png::ColourType::Rgba : png::ColourType::Rgb);
    EXPECT_EQ(picture.header.bitDepth, 8);
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0].text, "mapa");
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels.data() + (y * width + x) * bytesPerPixel;
            const png::Colour expected{static_cast<std::uint16_t>(p[0] * 257), static_cast<std::uint16_t>(p[1] * 257),
                                       static_cast<std::uint16_t>(p[2] * 257),
                                       static_cast<std::uint16_t>(alpha ? p[3] * 257 : 0xFFFF)};
            ASSERT_EQ(png::colourAt(picture, x, y), expected) << x << ", " << y;
        }
    }
    TempDir dir;
    testing_support::writeFile(dir / "rgb.png", *made);
    EXPECT_TRUE(testing_support::pngcheckPasses(dir / "rgb.png"));
    // Pixels of another length than the size says give no file.
    EXPECT_FALSE(png::writeRgb({width, height, alpha, {}, std::span(pixels).first(pixels.size() - 1)}));
    EXPECT_FALSE(png::writeRgb({0, height, alpha, {}, {}}));
}

INSTANTIATE_TEST_SUITE_P(Png, RgbWriter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Rgba" : "Rgb"; });

// Pictures that no PNG can say truly: the writer gives none, rather than a file that says something else.
struct Unwritable {
    const char* what;
    std::uint32_t width, height;
    std::uint8_t depth;
    std::size_t paletteEntries;
    std::size_t rowsBytes;
};

class UnwritablePicture : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritablePicture, IsNotWritten) {
    const Unwritable& c = GetParam();
    const Bytes rows(c.rowsBytes, 0);
    png::IndexedPicture picture{c.width, c.height, c.depth, std::vector<png::Colour>(c.paletteEntries), {}, rows};
    EXPECT_FALSE(png::writeIndexed(picture));
}

// 16 pixels of 2 bits a row take 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Png, UnwritablePicture,
    ::testing::Values(Unwritable{"rows a byte short", 16, 3, 2, 4, 11}, Unwritable{"rows a byte long", 16, 3, 2, 4, 13},
                      Unwritable{"no rows", 16, 3, 2, 4, 0}, Unwritable{"width 0", 0, 3, 2, 4, 0},
                      Unwritable{"height 0", 16, 0, 2, 4, 0}, Unwritable{"depth 3", 16, 3, 3, 8, 18},
                      Unwritable{"depth 16", 16, 3, 16, 4, 96}, Unwritable{"no palette", 16, 3, 2, 0, 12},
                      Unwritable{"more palette entries than the depth has", 16, 3, 2, 5, 12}),
    [](const ::testing::TestParamInfo<Unwritable>& param) { return testing_support::caseName(param.param.what); });

} // namespace

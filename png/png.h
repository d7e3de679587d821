// PNG files over zlib: the chunk layer, a reader of every standard colour type, bit depth and interlacing, and
// writers of indexed (with transparency) and 8-bit RGB and RGBA pictures. Computes and returns; never prints, never
// opens a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace png {

// --- The format -------------------------------------------------------------------------------------------

// The eight bytes every PNG file opens with.
inline constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A chunk's length field, type and CRC: what each chunk adds around its data.
inline constexpr std::size_t chunkLengthBytes = 4;
inline constexpr std::size_t chunkTypeBytes = 4;
inline constexpr std::size_t chunkCrcBytes = 4;
// Largest chunk length and largest width or height that the format allows: 2^31 - 1.
inline constexpr std::uint32_t maxFieldValue = 0x7FFFFFFF;
// Bytes of the IHDR chunk's data.
inline constexpr std::size_t headerBytes = 13;
// Most palette entries, and the bytes of one (red, green, blue).
inline constexpr std::size_t maxPaletteEntries = 256;
inline constexpr std::size_t paletteEntryBytes = 3;
// tRNS of a grey or RGB picture: the colour that stands for transparent, a 16-bit sample for each channel (1 or 3).
inline constexpr std::size_t keySampleBytes = 2;
inline constexpr std::size_t greyKeyBytes = keySampleBytes;
inline constexpr std::size_t rgbKeyBytes = 3 * keySampleBytes;
// Longest tEXt keyword.
inline constexpr std::size_t maxKeywordLength = 79;
// No deflate stream expands to more than 1032 bytes for each of its own: a longest match (258 bytes) takes at
// least two bits. Pixel data that would need more than this from its IDAT bytes is refused before anything is
// allocated for it.
inline constexpr std::uint64_t maxInflateRatio = 1032;

enum class ColourType : std::uint8_t {
    Grey = 0,
    Rgb = 2,
    Indexed = 3,
    GreyAlpha = 4,
    Rgba = 6,
};

// The filter that precedes each row of the pixel data.
enum class Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    ColourType colourType = ColourType::Grey;
    bool interlaced = false; // Adam7
};

// Samples a pixel has in its colour type: 1 (grey, index), 2 (grey and alpha), 3 (RGB), 4 (RGBA).
int channels(ColourType type);
// Bytes of one row of `width` pixels, packed as the pixel data holds them (no filter byte).
std::uint64_t rowBytes(const Header& header, std::uint32_t width);

// A colour at 16 bits a channel, whatever depth the file has: a sample of depth d is scaled by
// 65535 / (2^d - 1), which is exact for every depth, so two colours are equal exactly when the file's are.
struct Colour {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = 0xFFFF;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Text {
    std::string keyword; // Latin-1, 1 to 79 bytes
    std::string text;    // Latin-1
};

// --- Reading ----------------------------------------------------------------------------------------------

enum class Status {
    Ok,
    NoSignature,         // the file does not open with the PNG signature
    Truncated,           // the file ends inside a chunk, or before IEND
    BadCrc,              // a chunk's CRC is not that of its type and data
    BadChunk,            // a chunk's length, type or place is not one the format allows
    BadHeader,           // IHDR missing, or with values the format does not allow
    BadPalette,          // PLTE or tRNS missing where needed, or of a length the format does not allow
    TooLarge,            // the pixel data would be larger than its compressed bytes can give
    BadPixelData,        // the zlib stream is damaged, or gives other than the pixel data's length
    BadFilter,           // a row's filter byte is none of the five
    IndexOutsidePalette, // a pixel names a palette entry that the palette does not have
    UnknownCritical,     // a critical chunk that this reader does not know (Picture::unknownChunk names it)
};

struct Picture {
    Header header;
    std::vector<Colour> palette;                         // PLTE, alpha from tRNS (opaque where tRNS has no entry)
    bool hasColourKey = false;                           // tRNS of a grey or RGB picture: pixels of this colour are
    std::uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0; // transparent; grey keys are in keyRed, raw samples
    std::vector<Text> texts;
    std::string unknownChunk;             // UnknownCritical: the type of the chunk, four letters
    std::vector<std::uint8_t> compressed; // the IDAT chunks' data, joined
    // After decodePixels: every row packed as the file's bit depth says, without filter bytes and with any
    // interlacing undone, rowBytes(header, width) apart.
    std::vector<std::uint8_t> rows;
};

// Reads the chunks of a PNG file, each CRC checked and each length checked against the bytes that are left
// before it is used: the header, palette, transparency and texts, and the pixel data still compressed.
// Ancillary chunks other than tRNS and tEXt are passed over.
Status readChunks(std::span<const std::uint8_t> file, Picture& picture);

// Inflates the pixel data that readChunks gathered, undoes the filters and the interlacing, into `rows`. Memory that
// runs out, in zlib as anywhere, is std::bad_alloc, never a status of the data.
Status decodePixels(Picture& picture);

// Both steps.
Status read(std::span<const std::uint8_t> file, Picture& picture);

// The pixel data that readChunks gathered, inflated and unfiltered a row at a time, in the order the file holds the
// rows: no more than two rows (and zlib's window) are held at once, whatever the picture's size, so that the reader
// of a large picture can turn each row into what it needs and let it go. An Adam7 picture's rows come pass after
// pass, each holding its pass's pixels of that row. decodePixels is this reader's rows put in place. The picture
// must outlive the reader.
class RowReader {
public:
    struct Row {
        std::uint32_t y = 0;                 // the picture's row
        std::uint32_t firstX = 0;            // the picture's column of the row's first pixel
        std::uint32_t stepX = 1;             // and how many columns apart its pixels lie (1 but in Adam7)
        std::uint32_t width = 0;             // pixels in the row
        std::span<const std::uint8_t> bytes; // packed at the picture's depth, rowBytes(header, width) bytes
    };
    // The picture's size is checked against its compressed bytes here, before anything is allocated: TooLarge.
    explicit RowReader(const Picture& picture);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    // The next row; false after the last one or at a fault, which status() then says: TooLarge, BadPixelData (the
    // stream damaged, ending before a row, or giving more than the last: said when the row after the last is asked
    // for), BadFilter or IndexOutsidePalette, each in the row where it lies. Memory that runs out is std::bad_alloc.
    bool next(Row& row);
    Status status() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Row y of the decoded pixels, rowBytes(header, width) bytes.
std::span<const std::uint8_t> rowAt(const Picture& picture, std::uint32_t y);

// The raw sample of channel `channel` of pixel x of a row packed at the header's depth and colour type.
std::uint16_t sampleIn(const Header& header, std::span<const std::uint8_t> row, std::uint32_t x, int channel);

// The colour of pixel x of one of the picture's rows, packed as its depth says, tRNS applied.
Colour colourIn(const Picture& picture, std::span<const std::uint8_t> row, std::uint32_t x);

// The raw sample of channel `channel` of pixel (x, y) in decoded rows: a palette index, or a grey, red, green,
// blue or alpha value of the file's depth.
std::uint16_t sampleAt(const Picture& picture, std::uint32_t x, std::uint32_t y, int channel);

// The colour of a pixel whose one sample is `sample` (grey or indexed pictures), the colour key applied.
Colour colourOfSample(const Picture& picture, std::uint16_t sample);

// The colour of pixel (x, y), from the palette, or scaled from its samples, tRNS applied.
Colour colourAt(const Picture& picture, std::uint32_t x, std::uint32_t y);

// --- Writing ----------------------------------------------------------------------------------------------

// zlib's level for the pixel data that write uses; and the fastest, for pictures to look at and not to keep small.
inline constexpr int compressionLevel = 6;
inline constexpr int fastestLevel = 1;

// What an indexed picture is written from: its rows of pixels, each the row's palette indices packed at the bit
// depth, leftmost pixel in a byte's highest bits, with no filter byte (the writer puts those in).
struct IndexedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 8;   // 1, 2, 4 or 8; every index fits in it
    std::vector<Colour> palette; // colours and alphas of 8 bits (multiples of 257); alpha below 0xFFFF makes a tRNS
    std::vector<Text> texts;
    std::span<const std::uint8_t> rows; // height * rowBytes(width) bytes, row after row
    int level = compressionLevel;       // zlib's level for the pixel data, 0 to 9
};

// The PNG file of an indexed picture: IHDR, PLTE, tRNS where an entry is not opaque (its entries up to the last
// one that is not), the tEXt chunks, one IDAT of the rows (filtered with None, the filter that suits indexed pixels)
// deflated at the picture's level, IEND. The same picture gives the same bytes on every platform that has the same
// zlib. Nothing for a picture that no such file can hold as given: a width or height of 0 or past maxFieldValue, a
// bit depth other than 1, 2, 4 or 8, no palette or more entries than the depth has, rows of another length than the
// size says, or rows or pixel data longer than one chunk holds. Memory that runs out, in zlib as anywhere, is
// std::bad_alloc.
std::optional<std::vector<std::uint8_t>> writeIndexed(const IndexedPicture& picture);

// What a picture of 8-bit RGB or RGBA pixels is written from: its rows back to back, each pixel's red, green, blue
// (and alpha) bytes in turn, no filter byte.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false; // RGBA, 4 bytes a pixel; else RGB, 3
    std::vector<Text> texts;
    std::span<const std::uint8_t> pixels; // height * width * (3 or 4) bytes
    int level = compressionLevel;         // zlib's level for the pixel data, 0 to 9
};

// The PNG file of an RGB or RGBA picture at 8 bits a channel: IHDR, the tEXt chunks, one IDAT (filtered with None,
// deflated at the picture's level), IEND. Nothing for a width or height of 0 or past maxFieldValue, pixels of another
// length than the size says, or pixel data longer than one chunk holds.
std::optional<std::vector<std::uint8_t>> writeRgb(const RgbPicture& picture);

} // namespace png

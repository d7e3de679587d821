// The PNG chunk layer, the pixel data's inflating, filters and Adam7 interlacing, and the indexed writer.
#include "png/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace png {

namespace {

using Type = std::array<char, chunkTypeBytes>;

constexpr Type typeOf(const char (&name)[5]) {
    return {name[0], name[1], name[2], name[3]};
}
constexpr Type headerType = typeOf("IHDR");
constexpr Type paletteType = typeOf("PLTE");
constexpr Type transparencyType = typeOf("tRNS");
constexpr Type dataType = typeOf("IDAT");
constexpr Type endType = typeOf("IEND");
constexpr Type textType = typeOf("tEXt");

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}
std::uint16_t bigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// A chunk's CRC: zlib's CRC-32 of its type and data.
std::uint32_t chunkCrc(const std::uint8_t* type, std::span<const std::uint8_t> data) {
    uLong crc = crc32(0L, type, static_cast<uInt>(chunkTypeBytes));
    // crc32 takes an unsigned int of bytes at a time; a chunk's data may be longer.
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t part = std::min<std::size_t>(data.size() - done, std::numeric_limits<uInt>::max());
        crc = crc32(crc, data.data() + done, static_cast<uInt>(part));
        done += part;
    }
    return static_cast<std::uint32_t>(crc);
}

bool isLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// A chunk that a reader must understand has an upper-case first letter.
bool isCritical(const Type& type) {
    return type[0] >= 'A' && type[0] <= 'Z';
}

// The depths that the format allows for each colour type.
bool allowedDepth(ColourType type, std::uint8_t depth) {
    switch (type) {
    case ColourType::Grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case ColourType::Indexed:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case ColourType::Rgb:
    case ColourType::GreyAlpha:
    case ColourType::Rgba:
        return depth == 8 || depth == 16;
    }
    return false;
}

Status readHeader(std::span<const std::uint8_t> data, Header& header) {
    if (data.size() != headerBytes) {
        return Status::BadHeader;
    }
    header.width = bigEndian32(data.data());
    header.height = bigEndian32(data.data() + 4);
    header.bitDepth = data[8];
    const std::uint8_t type = data[9];
    const bool knownType = type == 0 || type == 2 || type == 3 || type == 4 || type == 6;
    header.colourType = static_cast<ColourType>(type);
    // Compression and filter method 0 are the only ones defined; interlace 0 (none) or 1 (Adam7).
    if (header.width == 0 || header.width > maxFieldValue || header.height == 0 || header.height > maxFieldValue ||
        !knownType || !allowedDepth(header.colourType, header.bitDepth) || data[10] != 0 || data[11] != 0 ||
        data[12] > 1) {
        return Status::BadHeader;
    }
    header.interlaced = data[12] == 1;
    return Status::Ok;
}

Status readPalette(std::span<const std::uint8_t> data, Picture& picture) {
    const std::size_t entries = data.size() / paletteEntryBytes;
    if (data.size() % paletteEntryBytes != 0 || entries == 0 || entries > maxPaletteEntries) {
        return Status::BadPalette;
    }
    switch (picture.header.colourType) {
    case ColourType::Grey:
    case ColourType::GreyAlpha:
        return Status::BadPalette; // a grey picture has no palette
    case ColourType::Rgb:
    case ColourType::Rgba:
        return Status::Ok; // a suggestion for displays with few colours, which the pixels do not use
    case ColourType::Indexed:
        break;
    }
    if (entries > std::size_t{1} << picture.header.bitDepth) {
        return Status::BadPalette;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = data.data() + i * paletteEntryBytes;
        picture.palette.push_back({static_cast<std::uint16_t>(entry[0] * 257),
                                   static_cast<std::uint16_t>(entry[1] * 257),
                                   static_cast<std::uint16_t>(entry[2] * 257), 0xFFFF});
    }
    return Status::Ok;
}

Status readTransparency(std::span<const std::uint8_t> data, Picture& picture) {
    switch (picture.header.colourType) {
    case ColourType::Indexed:
        if (picture.palette.empty() || data.size() > picture.palette.size()) {
            return Status::BadPalette;
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            picture.palette[i].alpha = static_cast<std::uint16_t>(data[i] * 257);
        }
        return Status::Ok;
    case ColourType::Grey:
        if (data.size() != greyKeyBytes) {
            return Status::BadPalette;
        }
        picture.keyRed = bigEndian16(data.data());
        break;
    case ColourType::Rgb:
        if (data.size() != rgbKeyBytes) {
            return Status::BadPalette;
        }
        picture.keyRed = bigEndian16(data.data());
        picture.keyGreen = bigEndian16(data.data() + keySampleBytes);
        picture.keyBlue = bigEndian16(data.data() + 2 * keySampleBytes);
        break;
    case ColourType::GreyAlpha:
    case ColourType::Rgba:
        return Status::BadChunk; // these have an alpha channel of their own
    }
    picture.hasColourKey = true;
    return Status::Ok;
}

// A tEXt chunk: a keyword of 1 to 79 bytes, a zero byte, the text. One that is not so formed says nothing and is
// passed over, as an unknown ancillary chunk is.
void readText(std::span<const std::uint8_t> data, Picture& picture) {
    const auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
    const auto keywordLength = static_cast<std::size_t>(zero - data.begin());
    if (zero == data.end() || keywordLength == 0 || keywordLength > maxKeywordLength) {
        return;
    }
    picture.texts.push_back({std::string(data.begin(), zero), std::string(zero + 1, data.end())});
}

// The seven passes of Adam7: where each starts and how far apart its pixels lie.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> adam7 = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};
constexpr Pass wholePicture = {0, 0, 1, 1};

// The pixels of a pass across and down; a pass that holds no pixel has no rows in the data, not even filter bytes.
std::uint32_t passSpan(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// Bytes that the filters reach back for the pixel to the left: a whole pixel, at least one byte.
std::size_t filterDistance(const Header& header) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(channels(header.colourType) * header.bitDepth / 8));
}

std::uint8_t paeth(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return left;
    }
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes one row's filter in place; `previous` is the row above, unfiltered (zeros for a pass's first row).
bool unfilter(std::uint8_t filter, std::span<std::uint8_t> row, std::span<const std::uint8_t> previous,
              std::size_t distance) {
    const std::size_t size = row.size();
    switch (static_cast<Filter>(filter)) {
    case Filter::None:
        return true;
    case Filter::Sub:
        for (std::size_t i = distance; i < size; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
        }
        return true;
    case Filter::Up:
        for (std::size_t i = 0; i < size; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
        }
        return true;
    case Filter::Average:
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned left = i >= distance ? row[i - distance] : 0u;
            row[i] = static_cast<std::uint8_t>(row[i] + (left + previous[i]) / 2);
        }
        return true;
    case Filter::Paeth:
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t left = i >= distance ? row[i - distance] : 0;
            const std::uint8_t upLeft = i >= distance ? previous[i - distance] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + paeth(left, previous[i], upLeft));
        }
        return true;
    }
    return false;
}

// The bits of pixel x in a packed row: `bits` a pixel (the depth times the channels).
std::uint32_t pixelBitsAt(const std::uint8_t* row, std::uint64_t x, unsigned bits) {
    if (bits < 8) {
        const std::uint64_t bit = x * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    return 0; // whole bytes are copied instead
}
void putPixelBits(std::uint8_t* row, std::uint64_t x, unsigned bits, std::uint32_t value) {
    const std::uint64_t bit = x * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | value << shift);
}

// Bytes that a pass's filtered rows take in the pixel data (with their filter bytes); false when they are more
// than `limit`.
bool passBytes(const Header& header, const Pass& pass, std::uint64_t limit, std::uint64_t& bytes) {
    const std::uint32_t width = passSpan(header.width, pass.x0, pass.dx);
    const std::uint32_t height = passSpan(header.height, pass.y0, pass.dy);
    if (width == 0 || height == 0) {
        bytes = 0;
        return true;
    }
    const std::uint64_t row = 1 + rowBytes(header, width);
    if (height > limit / row) {
        return false;
    }
    bytes = row * height;
    return true;
}

} // namespace

int channels(ColourType type) {
    switch (type) {
    case ColourType::Grey:
    case ColourType::Indexed:
        return 1;
    case ColourType::GreyAlpha:
        return 2;
    case ColourType::Rgb:
        return 3;
    case ColourType::Rgba:
        return 4;
    }
    return 1;
}

std::uint64_t rowBytes(const Header& header, std::uint32_t width) {
    const std::uint64_t bits =
        std::uint64_t{width} * static_cast<std::uint64_t>(channels(header.colourType)) * header.bitDepth;
    return (bits + 7) / 8;
}

Status readChunks(std::span<const std::uint8_t> file, Picture& picture) {
    picture = Picture{};
    const std::size_t opening = std::min(file.size(), sizeof signature);
    if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(opening), signature)) {
        return Status::NoSignature;
    }
    if (file.size() < sizeof signature) {
        return Status::Truncated;
    }
    std::size_t at = sizeof signature;
    bool haveHeader = false, havePalette = false, haveTransparency = false;
    bool inData = false, dataDone = false; // IDAT chunks must follow one another
    for (;;) {
        if (file.size() - at < chunkLengthBytes + chunkTypeBytes) {
            return Status::Truncated;
        }
        const std::uint32_t length = bigEndian32(file.data() + at);
        const std::uint8_t* typeBytes = file.data() + at + chunkLengthBytes;
        if (length > maxFieldValue || !std::all_of(typeBytes, typeBytes + chunkTypeBytes, isLetter)) {
            return Status::BadChunk;
        }
        at += chunkLengthBytes + chunkTypeBytes;
        if (file.size() - at < std::size_t{length} + chunkCrcBytes) {
            return Status::Truncated;
        }
        const std::span<const std::uint8_t> data = file.subspan(at, length);
        if (chunkCrc(typeBytes, data) != bigEndian32(file.data() + at + length)) {
            return Status::BadCrc;
        }
        at += std::size_t{length} + chunkCrcBytes;
        const Type type = {static_cast<char>(typeBytes[0]), static_cast<char>(typeBytes[1]),
                           static_cast<char>(typeBytes[2]), static_cast<char>(typeBytes[3])};

        if (!haveHeader) {
            if (type != headerType) {
                return Status::BadHeader;
            }
            haveHeader = true;
            if (const Status status = readHeader(data, picture.header); status != Status::Ok) {
                return status;
            }
            continue;
        }
        if (inData && type != dataType) {
            inData = false;
            dataDone = true;
        }
        Status status = Status::Ok;
        if (type == headerType) {
            status = Status::BadChunk;
        } else if (type == paletteType) {
            status =
                havePalette || haveTransparency || dataDone || inData ? Status::BadChunk : readPalette(data, picture);
            havePalette = true;
        } else if (type == transparencyType) {
            status = haveTransparency || dataDone ? Status::BadChunk : readTransparency(data, picture);
            haveTransparency = true;
        } else if (type == dataType) {
            if (dataDone) {
                return Status::BadChunk;
            }
            if (picture.header.colourType == ColourType::Indexed && picture.palette.empty()) {
                return Status::BadPalette;
            }
            inData = true;
            picture.compressed.insert(picture.compressed.end(), data.begin(), data.end());
        } else if (type == endType) {
            if (!dataDone && !inData) {
                return Status::BadChunk; // no pixel data at all
            }
            return length == 0 ? Status::Ok : Status::BadChunk;
        } else if (type == textType) {
            readText(data, picture);
        } else if (isCritical(type)) {
            // A chunk we would have to understand to read the pixels.
            picture.unknownChunk.assign(type.begin(), type.end());
            status = Status::UnknownCritical;
        }
        if (status != Status::Ok) {
            return status;
        }
    }
}

struct RowReader::State {
    explicit State(const Picture& read) : picture(read) {}
    ~State() {
        if (open) {
            inflateEnd(&stream);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Inflates exactly out.size() bytes; false when the stream is damaged or ends before.
    bool fill(std::span<std::uint8_t> out);
    // Inflates what comes next into `inflated`; false when nothing more comes (the stream ended or is damaged).
    bool refill();
    // After the last row: whether the stream ends there, giving nothing more.
    bool endsHere();
    // Moves to the next pass that holds pixels, its first row; false when there is none.
    bool startPass();

    const Picture& picture;
    Status status = Status::Ok;
    z_stream stream{};
    bool open = false;
    bool ended = false;  // the stream has reached its end
    bool broken = false; // the stream is damaged, or its input ran out before its end
    // What the stream gave and the rows have not yet taken: `inflated` from `at` to `end`. Inflating a part at a time
    // rather than a row keeps zlib's calls few for pictures of narrow rows.
    std::vector<std::uint8_t> inflated = std::vector<std::uint8_t>(std::size_t{1} << 16);
    std::size_t at = 0, end = 0;
    bool done = false; // every row has been given, or a fault found
    std::size_t inDone = 0;
    std::span<const Pass> passes;
    std::size_t pass = 0; // the pass after the one being read
    std::uint32_t passWidth = 0, passHeight = 0, row = 0;
    std::size_t stride = 0;   // bytes of one of the pass's rows, without the filter byte
    std::size_t distance = 1; // see filterDistance
    bool checkIndices = false;
    std::vector<std::uint8_t> current, previous; // the filter byte, then the row
};

bool RowReader::State::fill(std::span<std::uint8_t> out) {
    std::size_t given = 0;
    while (given < out.size()) {
        if (at == end && !refill()) {
            return false;
        }
        const std::size_t part = std::min(end - at, out.size() - given);
        std::memcpy(out.data() + given, inflated.data() + at, part);
        at += part;
        given += part;
    }
    return true;
}

bool RowReader::State::refill() {
    // zlib counts in unsigned ints: a longer input is handed over a part at a time.
    constexpr std::size_t most = std::numeric_limits<uInt>::max();
    const std::span<const std::uint8_t> in = picture.compressed;
    at = end = 0;
    while (end == 0 && !ended && !broken) {
        const std::size_t inPart = std::min(in.size() - inDone, most);
        // zlib does not write through its input pointer.
        stream.next_in = const_cast<Bytef*>(in.data() + inDone);
        stream.avail_in = static_cast<uInt>(inPart);
        stream.next_out = inflated.data();
        stream.avail_out = static_cast<uInt>(inflated.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        inDone += inPart - stream.avail_in;
        end = inflated.size() - stream.avail_out;
        if (result == Z_MEM_ERROR) {
            throw std::bad_alloc(); // no fault of the data
        }
        ended = result == Z_STREAM_END;
        broken = result != Z_OK && result != Z_STREAM_END; // damaged, or no input left (Z_BUF_ERROR)
    }
    return end > 0;
}

bool RowReader::State::endsHere() {
    // A byte more is the stream giving more than the rows; without one it must have reached its end.
    return at == end && !refill() && ended;
}

bool RowReader::State::startPass() {
    const Header& header = picture.header;
    while (pass < passes.size()) {
        const Pass& next = passes[pass++];
        passWidth = passSpan(header.width, next.x0, next.dx);
        passHeight = passSpan(header.height, next.y0, next.dy);
        if (passWidth == 0 || passHeight == 0) {
            continue; // no rows in the data, not even filter bytes
        }
        stride = static_cast<std::size_t>(rowBytes(header, passWidth));
        current.assign(1 + stride, 0);
        previous.assign(1 + stride, 0); // a pass's first row is filtered against zeros
        row = 0;
        return true;
    }
    return false;
}

RowReader::RowReader(const Picture& picture) : state_(std::make_unique<State>(picture)) {
    State& state = *state_;
    const Header& header = picture.header;
    state.passes = header.interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(&wholePicture, 1);
    std::uint64_t total = 0;
    const std::uint64_t limit = maxInflateRatio * (picture.compressed.size() + 1);
    for (const Pass& pass : state.passes) {
        std::uint64_t bytes = 0;
        if (!passBytes(header, pass, limit, bytes) || bytes > limit - total) {
            state.status = Status::TooLarge;
            state.done = true;
            return;
        }
        total += bytes;
    }
    // Where sizes have 32 bits, a few gigabytes are more than memory can even be asked for: the decoded rows take no
    // more than this, since a row's pixels lie in rows of the passes, which take at least as many bytes together.
    if (total > SIZE_MAX) {
        state.status = Status::TooLarge;
        state.done = true;
        return;
    }
    if (const int init = inflateInit(&state.stream); init != Z_OK) {
        if (init == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        state.status = Status::BadPixelData;
        state.done = true;
        return;
    }
    state.open = true;
    state.distance = filterDistance(header);
    state.checkIndices =
        header.colourType == ColourType::Indexed && picture.palette.size() < (std::size_t{1} << header.bitDepth);
    state.passHeight = 0; // no pass started: the first next() starts one
}

RowReader::~RowReader() = default;

Status RowReader::status() const {
    return state_->status;
}

bool RowReader::next(Row& row) {
    State& state = *state_;
    if (state.done) {
        return false;
    }
    const auto fault = [&state](Status status) {
        state.status = status;
        state.done = true;
        return false;
    };
    if (state.row == state.passHeight && !state.startPass()) {
        state.done = true;
        return state.endsHere() ? false : fault(Status::BadPixelData);
    }
    if (!state.fill(state.current)) {
        return fault(Status::BadPixelData);
    }
    const std::span<std::uint8_t> line = std::span(state.current).subspan(1);
    if (!unfilter(state.current[0], line, std::span(state.previous).subspan(1), state.distance)) {
        return fault(Status::BadFilter);
    }
    if (state.checkIndices) {
        for (std::uint32_t x = 0; x < state.passWidth; ++x) {
            if (sampleIn(state.picture.header, line, x, 0) >= state.picture.palette.size()) {
                return fault(Status::IndexOutsidePalette);
            }
        }
    }
    std::swap(state.current, state.previous);
    const Pass& pass = state.passes[state.pass - 1];
    row.y = pass.y0 + state.row * pass.dy;
    row.firstX = pass.x0;
    row.stepX = pass.dx;
    row.width = state.passWidth;
    row.bytes = std::span(state.previous).subspan(1);
    ++state.row;
    return true;
}

Status decodePixels(Picture& picture) {
    const Header& header = picture.header;
    RowReader reader(picture);
    if (reader.status() != Status::Ok) {
        return reader.status(); // before the rows are allocated
    }
    const auto stride = static_cast<std::size_t>(rowBytes(header, header.width));
    const auto bits = static_cast<unsigned>(channels(header.colourType) * header.bitDepth);
    const std::size_t pixelBytes = bits / 8;
    picture.rows.assign(stride * header.height, 0);
    RowReader::Row row;
    while (reader.next(row)) {
        std::uint8_t* out = picture.rows.data() + stride * row.y;
        if (!header.interlaced) {
            std::memcpy(out, row.bytes.data(), stride);
        } else if (bits < 8) {
            for (std::uint32_t x = 0; x < row.width; ++x) {
                putPixelBits(out, row.firstX + std::uint64_t{x} * row.stepX, bits,
                             pixelBitsAt(row.bytes.data(), x, bits));
            }
        } else {
            for (std::uint32_t x = 0; x < row.width; ++x) {
                std::memcpy(out + (row.firstX + std::size_t{x} * row.stepX) * pixelBytes,
                            row.bytes.data() + x * pixelBytes, pixelBytes);
            }
        }
    }
    return reader.status();
}

Status read(std::span<const std::uint8_t> file, Picture& picture) {
    const Status status = readChunks(file, picture);
    return status == Status::Ok ? decodePixels(picture) : status;
}

std::span<const std::uint8_t> rowAt(const Picture& picture, std::uint32_t y) {
    const auto stride = static_cast<std::size_t>(rowBytes(picture.header, picture.header.width));
    return std::span(picture.rows).subspan(stride * y, stride);
}

std::uint16_t sampleIn(const Header& header, std::span<const std::uint8_t> row, std::uint32_t x, int channel) {
    const std::size_t sample =
        std::size_t{x} * static_cast<std::size_t>(channels(header.colourType)) + static_cast<std::size_t>(channel);
    switch (header.bitDepth) {
    case 16:
        return bigEndian16(row.data() + 2 * sample);
    case 8:
        return row[sample];
    default:
        return static_cast<std::uint16_t>(pixelBitsAt(row.data(), x, header.bitDepth));
    }
}

std::uint16_t sampleAt(const Picture& picture, std::uint32_t x, std::uint32_t y, int channel) {
    return sampleIn(picture.header, rowAt(picture, y), x, channel);
}

namespace {

std::uint16_t scaled(std::uint16_t sample, std::uint8_t depth) {
    return static_cast<std::uint16_t>(sample * (0xFFFFu / ((1u << depth) - 1)));
}

} // namespace

Colour colourOfSample(const Picture& picture, std::uint16_t sample) {
    if (picture.header.colourType == ColourType::Indexed) {
        return sample < picture.palette.size() ? picture.palette[sample] : Colour{0, 0, 0, 0};
    }
    const std::uint16_t grey = scaled(sample, picture.header.bitDepth);
    const bool keyed = picture.hasColourKey && sample == picture.keyRed;
    return {grey, grey, grey, static_cast<std::uint16_t>(keyed ? 0 : 0xFFFF)};
}

Colour colourIn(const Picture& picture, std::span<const std::uint8_t> row, std::uint32_t x) {
    const std::uint8_t depth = picture.header.bitDepth;
    const auto sample = [&](int channel) { return sampleIn(picture.header, row, x, channel); };
    switch (picture.header.colourType) {
    case ColourType::Grey:
    case ColourType::Indexed:
        return colourOfSample(picture, sample(0));
    case ColourType::GreyAlpha: {
        const std::uint16_t grey = scaled(sample(0), depth);
        return {grey, grey, grey, scaled(sample(1), depth)};
    }
    case ColourType::Rgb: {
        const bool keyed = picture.hasColourKey && sample(0) == picture.keyRed && sample(1) == picture.keyGreen &&
                           sample(2) == picture.keyBlue;
        return {scaled(sample(0), depth), scaled(sample(1), depth), scaled(sample(2), depth),
                static_cast<std::uint16_t>(keyed ? 0 : 0xFFFF)};
    }
    case ColourType::Rgba:
        return {scaled(sample(0), depth), scaled(sample(1), depth), scaled(sample(2), depth), scaled(sample(3), depth)};
    }
    return {};
}

Colour colourAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    return colourIn(picture, rowAt(picture, y), x);
}

namespace {

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void putChunk(std::vector<std::uint8_t>& out, const Type& type, std::span<const std::uint8_t> data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, chunkCrc(out.data() + typeAt, data));
}

} // namespace

namespace {

// The file of a picture whose header, palette chunks and texts are given and whose rows, packed as the pixel data
// holds them, have been checked against the header: IHDR, PLTE and tRNS where given, the tEXt chunks, one IDAT,
// IEND.
std::optional<std::vector<std::uint8_t>> writeFile(const Header& header, std::span<const std::uint8_t> plte,
                                                   std::span<const std::uint8_t> trns, std::span<const Text> texts,
                                                   std::span<const std::uint8_t> rows, int level) {
    // The pixel data: each row after its filter byte, None. One chunk's data holds at most maxFieldValue bytes, and
    // pixel data that long deflates to more only by a little: longer rows are refused before any is deflated.
    const auto stride = static_cast<std::size_t>(rowBytes(header, header.width));
    if ((1 + stride) * header.height > maxFieldValue) {
        return std::nullopt;
    }

    std::vector<std::uint8_t> out(std::begin(signature), std::end(signature));
    std::uint8_t ihdr[headerBytes] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<std::uint8_t>(header.width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(header.height >> (24 - 8 * i));
    }
    ihdr[8] = header.bitDepth;
    ihdr[9] = static_cast<std::uint8_t>(header.colourType);
    putChunk(out, headerType, ihdr);
    if (!plte.empty()) {
        putChunk(out, paletteType, plte);
    }
    if (!trns.empty()) {
        putChunk(out, transparencyType, trns);
    }
    for (const Text& text : texts) {
        std::vector<std::uint8_t> data(text.keyword.begin(), text.keyword.end());
        data.push_back(0);
        data.insert(data.end(), text.text.begin(), text.text.end());
        putChunk(out, textType, data);
    }

    // IDAT, the rows deflated in its place a part at a time, each part's rows after their filter bytes gathered in
    // a small buffer: no copy of the whole picture is made. Its length is known once they are.
    const std::size_t lengthAt = out.size();
    out.resize(lengthAt + chunkLengthBytes + chunkTypeBytes);
    std::copy(dataType.begin(), dataType.end(), out.begin() + static_cast<std::ptrdiff_t>(lengthAt + chunkLengthBytes));
    const std::size_t dataAt = out.size();
    z_stream stream{};
    if (const int init = deflateInit(&stream, level); init != Z_OK) {
        if (init == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        return std::nullopt;
    }
    struct End {
        z_stream& stream;
        ~End() { deflateEnd(&stream); }
    } end{stream};
    std::vector<std::uint8_t> part;
    std::array<std::uint8_t, std::size_t{1} << 16> packed;
    const std::size_t rowsAPart = std::max<std::size_t>(1, (std::size_t{1} << 16) / (1 + stride));
    for (std::size_t y = 0;; y += rowsAPart) {
        const std::size_t count = std::min<std::size_t>(rowsAPart, header.height - y);
        part.assign(count * (1 + stride), static_cast<std::uint8_t>(Filter::None));
        for (std::size_t row = 0; row < count; ++row) {
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((y + row) * stride), stride,
                        part.begin() + static_cast<std::ptrdiff_t>(row * (1 + stride) + 1));
        }
        const bool last = y + count >= header.height;
        stream.next_in = part.data();
        stream.avail_in = static_cast<uInt>(part.size());
        int result = Z_OK;
        do {
            stream.next_out = packed.data();
            stream.avail_out = static_cast<uInt>(packed.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                return std::nullopt;
            }
            out.insert(out.end(), packed.data(), packed.data() + (packed.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        if (last) {
            break;
        }
    }
    const std::size_t packedSize = out.size() - dataAt;
    if (packedSize > maxFieldValue) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < chunkLengthBytes; ++i) {
        out[lengthAt + i] = static_cast<std::uint8_t>(packedSize >> (24 - 8 * i));
    }
    putBigEndian32(out, chunkCrc(out.data() + lengthAt + chunkLengthBytes, std::span(out.data() + dataAt, packedSize)));
    putChunk(out, endType, {});
    return out;
}

bool writableSize(std::uint32_t width, std::uint32_t height) {
    return width != 0 && width <= maxFieldValue && height != 0 && height <= maxFieldValue;
}

} // namespace

std::optional<std::vector<std::uint8_t>> writeIndexed(const IndexedPicture& picture) {
    const Header header{picture.width, picture.height, picture.bitDepth, ColourType::Indexed, false};
    if (!writableSize(header.width, header.height) || !allowedDepth(ColourType::Indexed, header.bitDepth) ||
        picture.palette.empty() || picture.palette.size() > std::size_t{1} << header.bitDepth ||
        picture.rows.size() != rowBytes(header, header.width) * header.height) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> plte;
    std::vector<std::uint8_t> trns;
    std::size_t lastSeeThrough = 0; // one past the last entry that is not opaque
    for (const Colour& colour : picture.palette) {
        plte.push_back(static_cast<std::uint8_t>(colour.red >> 8));
        plte.push_back(static_cast<std::uint8_t>(colour.green >> 8));
        plte.push_back(static_cast<std::uint8_t>(colour.blue >> 8));
        trns.push_back(static_cast<std::uint8_t>(colour.alpha >> 8));
        if (colour.alpha != 0xFFFF) {
            lastSeeThrough = trns.size();
        }
    }
    trns.resize(lastSeeThrough); // entries past tRNS's end are opaque
    return writeFile(header, plte, trns, picture.texts, picture.rows, picture.level);
}

std::optional<std::vector<std::uint8_t>> writeRgb(const RgbPicture& picture) {
    const Header header{picture.width, picture.height, 8, picture.alpha ? ColourType::Rgba : ColourType::Rgb, false};
    if (!writableSize(header.width, header.height) ||
        picture.pixels.size() != rowBytes(header, header.width) * header.height) {
        return std::nullopt;
    }
    return writeFile(header, {}, {}, picture.texts, picture.pixels, picture.level);
}

} // namespace png

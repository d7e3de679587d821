// PNG files laid out by hand, their pixel data deflated by zlib a row at a time.
#include "png_files.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace png_files {

namespace {

void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Adam7's passes: where each starts and how far apart its pixels lie; one pass of every pixel without it.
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

// Feeds rows to a deflate stream, its output gathered.
class Deflater {
public:
    Deflater() {
        if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) {
            throw std::runtime_error("deflateInit");
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(const Bytes& bytes, bool last) {
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        int result = Z_OK;
        do {
            std::array<std::uint8_t, 1 << 16> part;
            stream_.next_out = part.data();
            stream_.avail_out = static_cast<uInt>(part.size());
            result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            out_.insert(out_.end(), part.data(), part.data() + (part.size() - stream_.avail_out));
        } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    Bytes& out() { return out_; }

private:
    z_stream stream_{};
    Bytes out_;
};

} // namespace

Bytes fileOf(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Chunk& chunk : chunks) {
        putBigEndian(out, static_cast<std::uint32_t>(chunk.data.size()));
        Bytes typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        putBigEndian(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return out;
}

Chunk headerChunk(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  std::uint8_t interlace) {
    Bytes data;
    putBigEndian(data, width);
    putBigEndian(data, height);
    data.insert(data.end(), {depth, colourType, 0, 0, interlace});
    return {"IHDR", data};
}

Chunk pixelChunk(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    return {"IDAT", packed};
}

Bytes greyPicture(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth,
                  bool interlaced, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& greyAt) {
    const bool colour = colourType == 2 || colourType == 6;
    const bool alpha = colourType == 4 || colourType == 6;
    const auto putSample = [depth](Bytes& row, std::uint8_t value) {
        row.push_back(value);
        if (depth == 16) {
            row.push_back(value); // 257 times the 8-bit value
        }
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>(adam7.begin(), adam7.end()) : std::vector<Pass>{{0, 0, 1, 1}};
    Deflater deflater;
    Bytes row;
    for (const Pass& pass : passes) {
        for (std::uint32_t y = pass.y0; y < height; y += pass.dy) {
            if (pass.x0 >= width) {
                break; // a pass without pixels has no rows
            }
            row.assign(1, 0); // filter None
            for (std::uint32_t x = pass.x0; x < width; x += pass.dx) {
                const std::uint8_t grey = greyAt(x, y);
                for (int channel = 0; channel < (colour ? 3 : 1); ++channel) {
                    putSample(row, grey);
                }
                if (alpha) {
                    putSample(row, 0xFF);
                }
            }
            deflater.add(row, false);
        }
    }
    deflater.add({}, true);
    return fileOf(
        {headerChunk(width, height, depth, colourType, interlaced ? 1 : 0), {"IDAT", deflater.out()}, {"IEND", {}}});
}

} // namespace png_files

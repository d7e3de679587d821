// The search for graphics in video memory: one table of video memory's tiles per depth, looked up by each tile
// of each graphic.
//
// Algorithm. For each depth (tiles of 16, 32 and 64 bytes) every 16-byte-aligned window of that size in video
// memory that is not all zero is hashed once into a sorted table of (hash, address). A graphic's tiles at that
// depth are then taken in order; its blank tiles (all zero bytes, all colour 0) are skipped, since they stand for
// whatever memory holds in their place. Each other tile's addresses come from the table (each candidate checked
// byte for byte), and each address a of tile k names an origin a - k * tileBytes: where the graphic's tile 0
// would lie. Tiles of a run share one origin, so a table of origins holding, for each, the last non-blank tile
// seen there and where its run began extends the runs as the tiles come: a tile continues the run of its origin
// when that origin's last tile was the previous non-blank one. Between two consecutive non-blank tiles lie only
// blank ones, which match anywhere, so the run is sound.
//
// Depths. A graphic is looked for only at the depths whose whole tiles hold as many of its bytes as tiles of 16
// bytes do: 160 bytes are five tiles of 4 bits a pixel but two and a half of 8, so they are not looked for as two
// tiles of 8 bits that would be "found whole" while half a tile of theirs was never compared.
//
// What is reported. A graphic is found whole at a depth when one run holds every non-blank tile (at least one)
// and the whole graphic, from tile 0 to its last tile, fits in video memory from the origin; it is found in part
// when its longest run (counted in tiles, from the run's first non-blank tile to its last) holds at least
// partTilesAtLeast non-blank tiles. Among the depths and places the match reported is, in order: whole before
// part, the one covering the most bytes, one at a place that a background of that depth uses for its tiles in
// the state's mode, the smaller depth, the lower address. The bytes match the same way at every depth that
// divides them, so where nothing else decides, the backgrounds' registers name the depth.
#include "screen/screen.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace screen {

namespace {

// Video memory's windows are taken at this step: the smallest tile.
constexpr std::size_t windowStep = tiles::planePairBytes;
constexpr std::array<int, 3> depths{2, 4, 8};

// Whether a tile's bytes are all zero; tiles are whole 8-byte words.
bool blank(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        any |= word;
    }
    return any == 0;
}
static_assert(tiles::planePairBytes % 8 == 0);

std::uint64_t hashOf(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t hash = length;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = std::rotl((hash ^ word) * 0x9E3779B97F4A7C15u, 29);
    }
    return hash ^ (hash >> 32);
}

// Video memory's non-blank windows of one tile size, by hash: buckets of a power of two at least twice the
// windows, each a chain of its windows in address order.
class TileTable {
public:
    TileTable(std::span<const std::uint8_t> memory, std::size_t tileSize) : memory_(memory), tileSize_(tileSize) {
        const std::size_t windows = memory.size() < tileSize ? 0 : (memory.size() - tileSize) / windowStep + 1;
        mask_ = std::bit_ceil(std::max<std::size_t>(2 * windows, 2)) - 1;
        heads_.assign(mask_ + 1, none);
        next_.assign(windows, none);
        hashes_.assign(windows, 0);
        classes_.assign(windows, none);
        for (std::size_t window = windows; window-- > 0;) {
            const std::uint8_t* bytes = memory.data() + window * windowStep;
            if (blank(bytes, tileSize)) {
                continue;
            }
            hashes_[window] = hashOf(bytes, tileSize);
            std::uint32_t& head = heads_[hashes_[window] & mask_];
            // The window's class: the lowest window of the same bytes, found as the chain's first of the same hash.
            classes_[window] = static_cast<std::uint32_t>(window);
            for (std::uint32_t other = head; other != none; other = next_[other]) {
                if (hashes_[other] == hashes_[window]) {
                    if (std::memcmp(memory.data() + other * windowStep, bytes, tileSize) == 0) {
                        classes_[window] = classes_[other];
                    }
                    break;
                }
            }
            next_[window] = head;
            head = static_cast<std::uint32_t>(window);
        }
    }

    // Calls `each` with every address, lowest first, where video memory holds the tile at `tile`. The bytes are
    // compared once for each class of windows that hold the same bytes, not once for each window.
    template <class Each> void find(const std::uint8_t* tile, Each each) const {
        const std::uint64_t hash = hashOf(tile, tileSize_);
        std::uint32_t matched = none;
        std::uint32_t refused = none;
        for (std::uint32_t window = heads_[hash & mask_]; window != none; window = next_[window]) {
            if (hashes_[window] != hash) {
                continue;
            }
            const std::uint32_t sameBytes = classes_[window];
            const std::size_t address = window * windowStep;
            if (sameBytes != matched) {
                if (sameBytes == refused || std::memcmp(memory_.data() + address, tile, tileSize_) != 0) {
                    refused = sameBytes;
                    continue;
                }
                matched = sameBytes;
            }
            each(static_cast<std::uint32_t>(address));
        }
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    std::span<const std::uint8_t> memory_;
    std::size_t tileSize_;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> heads_;
    std::vector<std::uint32_t> next_; // the next window of the same bucket
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> classes_; // the lowest window of the same bytes
};

// Whether a background of the state's mode at `depth` bits a pixel has one of its tiles start at `address`.
bool tilesOfABackground(const savestate::Video& video, int depth, std::uint32_t address) {
    if (video.mode == rotationMode) {
        return false;
    }
    const std::size_t size = tiles::tileBytes(depth);
    for (int background = 0; background < backgroundsOf(video.mode); ++background) {
        if (bitsPerPixel(video.mode, background) != depth) {
            continue;
        }
        const std::uint32_t base = video.backgrounds[static_cast<std::size_t>(background)].tileAddress;
        const std::uint32_t offset = (address - base) % savestate::videoMemoryBytes;
        if (offset % size == 0 && offset / size < tilesReached) {
            return true;
        }
    }
    return false;
}

// Whether `a` is the better of two matches, by the order the opening comment gives.
struct Candidate {
    Found found;
    bool used = false;
};
bool better(const Candidate& a, const Candidate& b) {
    if (a.found.share != b.found.share) {
        return a.found.share > b.found.share;
    }
    const std::size_t bytesA = a.found.tilesFound * tiles::tileBytes(a.found.bitsPerPixel);
    const std::size_t bytesB = b.found.tilesFound * tiles::tileBytes(b.found.bitsPerPixel);
    if (bytesA != bytesB) {
        return bytesA > bytesB;
    }
    if (a.used != b.used) {
        return a.used;
    }
    if (a.found.bitsPerPixel != b.found.bitsPerPixel) {
        return a.found.bitsPerPixel < b.found.bitsPerPixel;
    }
    return a.found.address < b.found.address;
}

// The runs of one graphic at one depth. `origins` is the table of origins: slot (origin + graphic's bytes) /
// windowStep, holding the stamp of the last non-blank tile seen there and the index of its run's first one;
// stamps only grow from graphic to graphic, so the table is never cleared.
class RunFinder {
public:
    explicit RunFinder(std::size_t memorySize) : memorySize_(memorySize) {}

    std::optional<Candidate> best(const savestate::Video& video, const TileTable& table,
                                  std::span<const std::uint8_t> graphic, int depth) {
        const std::size_t size = tiles::tileBytes(depth);
        const std::size_t count = tiles::wholeTiles(graphic.size(), depth);
        std::vector<std::size_t>& solid = solid_; // the graphic's non-blank tiles
        solid.clear();
        for (std::size_t tile = 0; tile < count; ++tile) {
            if (!blank(graphic.data() + tile * size, size)) {
                solid.push_back(tile);
            }
        }
        const std::size_t slots = (memorySize_ + count * size) / windowStep + 1;
        if (last_.size() < slots) {
            last_.resize(slots, 0);
            first_.resize(slots, 0);
        }
        const std::uint64_t base = stamp_ + 1;
        stamp_ += solid.size() + 2;

        std::optional<Candidate> best;
        auto consider = [&](const Found& found) {
            // Most runs lose on share or bytes alone, which `better` weighs first: the registers are asked only for
            // those that tie there or win.
            if (best && (found.share < best->found.share ||
                         (found.share == best->found.share && found.tilesFound < best->found.tilesFound))) {
                return;
            }
            Candidate candidate{found, tilesOfABackground(video, depth, found.address)};
            if (!best || better(candidate, *best)) {
                best = candidate;
            }
        };
        for (std::size_t j = 0; j < solid.size(); ++j) {
            const std::size_t tile = solid[j];
            table.find(graphic.data() + tile * size, [&](std::uint32_t address) {
                // address - tile * size + count * size, never below 0.
                const std::size_t slot = (address + (count - tile) * size) / windowStep;
                if (last_[slot] != base + j - 1 || j == 0) {
                    first_[slot] = j;
                }
                last_[slot] = base + j;
                const std::size_t from = first_[slot];
                const std::size_t start = address - (tile - solid[from]) * size;
                const std::size_t origin = start - solid[from] * size; // may wrap below 0: checked below
                Found found;
                found.bitsPerPixel = depth;
                found.tileCount = count;
                if (from == 0 && j + 1 == solid.size() && start >= solid[0] * size &&
                    origin + count * size <= memorySize_) {
                    found.share = Share::Whole;
                    found.address = static_cast<std::uint32_t>(origin);
                    found.tilesFound = count;
                    found.blankTiles = count - solid.size();
                } else if (j + 1 - from >= partTilesAtLeast) {
                    found.share = Share::Part;
                    found.address = static_cast<std::uint32_t>(start);
                    found.firstTile = solid[from];
                    found.tilesFound = tile - solid[from] + 1;
                    found.blankTiles = found.tilesFound - (j + 1 - from);
                } else {
                    return;
                }
                consider(found);
            });
        }
        return best;
    }

private:
    std::size_t memorySize_;
    std::vector<std::uint64_t> last_;
    std::vector<std::size_t> first_;
    std::vector<std::size_t> solid_;
    std::uint64_t stamp_ = 0;
};

} // namespace

std::vector<Found> findGraphics(const savestate::Video& video,
                                std::span<const std::span<const std::uint8_t>> graphics) {
    std::vector<Found> results(graphics.size());
    const std::span<const std::uint8_t> memory = video.memory;
    for (std::size_t g = 0; g < graphics.size(); ++g) {
        results[g].tileCount = tiles::wholeTiles(graphics[g].size(), depths[0]);
    }
    std::vector<std::optional<Candidate>> best(graphics.size());
    for (const int depth : depths) {
        const TileTable table(memory, tiles::tileBytes(depth));
        RunFinder finder(memory.size());
        for (std::size_t g = 0; g < graphics.size(); ++g) {
            const std::size_t length = graphics[g].size();
            if (tiles::wholeTiles(length, depth) * tiles::tileBytes(depth) !=
                tiles::wholeTiles(length, depths[0]) * tiles::tileBytes(depths[0])) {
                continue;
            }
            const std::optional<Candidate> found = finder.best(video, table, graphics[g], depth);
            if (found && (!best[g] || better(*found, *best[g]))) {
                best[g] = found;
            }
        }
    }
    for (std::size_t g = 0; g < graphics.size(); ++g) {
        if (best[g]) {
            results[g] = best[g]->found;
        }
    }
    return results;
}

} // namespace screen

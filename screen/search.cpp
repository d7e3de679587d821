// The search for graphics in video memory: one table of video memory's tiles per depth, looked up by each tile
// of each graphic.
//
// Algorithm. For each depth (tiles of 16, 32 and 64 bytes) every 16-byte-aligned window of that size in video
// memory that is not all zero is hashed once and put in a class of the windows holding the same bytes; a graphic's
// tiles are then named by their class, so that a tile lies at a place when the window there is of its class. Its
// blank tiles (all zero bytes, all colour 0) stand for whatever memory holds in their place. A run is a longest
// stretch of the graphic's non-blank tiles lying at one origin (where the graphic's tile 0 would lie); between two
// consecutive non-blank tiles lie only blank ones, which match anywhere, so the run is sound.
//
// Anchors. Following every place of every tile is quadratic where memory and graphic repeat a few tiles. A run
// spanning at least `step` tiles holds a multiple of `step`, hence the first non-blank tile at or after it (an
// anchor): each anchor's places are followed to their whole runs, and a run that reaches back to the previous
// anchor is left to it, so a round reports every run spanning at least `step` tiles, once. The rounds start at the
// graphic's whole span and close in four times at a time until the step is no more than the shortest span that
// can still matter: a part's least, the best run found, and what a smaller depth's best covers.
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
//
// Threads. Video memory's three tables are made once; each graphic is then looked for at its depths in turn, on
// its own, so the graphics are taken up by a few threads as they are given, and the results are the same on any
// number of threads and in any order of giving.
#include "screen/screen.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace screen {

namespace {

// Video memory's windows are taken at this step: the smallest tile.
constexpr std::size_t windowStep = tiles::planePairBytes;
constexpr std::array<int, 3> depths{2, 4, 8};

// Whether a tile's bytes are all zero, and a hash of them; tiles are whole 8-byte words, of one of three sizes,
// each size's loop unrolled.
template <std::size_t length> bool blankOf(const std::uint8_t* bytes) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        any |= word;
    }
    return any == 0;
}
template <std::size_t length> std::uint64_t hashOfSize(const std::uint8_t* bytes) {
    std::uint64_t hash = length;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = std::rotl((hash ^ word) * 0x9E3779B97F4A7C15u, 29);
    }
    return hash ^ (hash >> 32);
}
template <std::size_t length> bool sameBytes(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t left = 0, right = 0;
        std::memcpy(&left, a + i, sizeof left);
        std::memcpy(&right, b + i, sizeof right);
        differ |= left ^ right;
    }
    return differ == 0;
}
static_assert(tiles::planePairBytes % 8 == 0);
static_assert(tiles::tileBytes(2) == 16 && tiles::tileBytes(4) == 32 && tiles::tileBytes(8) == 64);

// Video memory's non-blank windows of one tile size, sorted into classes of windows holding the same bytes: each
// window's class, each class's windows in address order, and a hash table of one window a class (buckets of a
// power of two at least twice the windows) that names the class of a tile's bytes.
class TileTable {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    TileTable(std::span<const std::uint8_t> memory, std::size_t tileSize) : memory_(memory) {
        const std::size_t windows = memory.size() < tileSize ? 0 : (memory.size() - tileSize) / windowStep + 1;
        mask_ = std::bit_ceil(std::max<std::size_t>(2 * windows, 2)) - 1;
        heads_.assign(mask_ + 1, none);
        next_.assign(windows, none);
        hashes_.assign(windows, 0);
        classes_.assign(windows, none);
        std::uint32_t classCount = 0;
        switch (tileSize) {
        case 16:
            classCount = sort<16>(windows);
            break;
        case 32:
            classCount = sort<32>(windows);
            break;
        default:
            classCount = sort<64>(windows);
            break;
        }
        starts_.assign(std::size_t{classCount} + 1, 0);
        for (const std::uint32_t c : classes_) {
            if (c != none) {
                ++starts_[std::size_t{c} + 1];
            }
        }
        for (std::size_t c = 0; c < classCount; ++c) {
            starts_[c + 1] += starts_[c];
        }
        members_.resize(starts_[classCount]);
        std::vector<std::uint32_t> cursor(starts_.begin(), starts_.end() - 1);
        for (std::size_t window = 0; window < windows; ++window) {
            if (classes_[window] != none) {
                members_[cursor[classes_[window]]++] = static_cast<std::uint32_t>(window);
            }
        }
    }

    // The class of the windows that hold the tile at `tile`, of `length` bytes (the table's size), or none.
    template <std::size_t length> std::uint32_t classOf(const std::uint8_t* tile) const {
        const std::uint64_t hash = hashOfSize<length>(tile);
        for (std::uint32_t other = heads_[hash & mask_]; other != none; other = next_[other]) {
            if (hashes_[other] == hash && sameBytes<length>(memory_.data() + std::size_t{other} * windowStep, tile)) {
                return classes_[other];
            }
        }
        return none;
    }

    // The class of the window at `address` (a multiple of windowStep), none when it is blank or runs past the end.
    std::uint32_t classAt(std::size_t address) const {
        const std::size_t window = address / windowStep;
        return window < classes_.size() ? classes_[window] : none;
    }

    // The windows of a class, lowest first.
    std::span<const std::uint32_t> windowsOf(std::uint32_t c) const {
        return std::span(members_).subspan(starts_[c], starts_[std::size_t{c} + 1] - starts_[c]);
    }

private:
    // Puts each of the first `windows` windows of `length` bytes in its class; gives how many classes there are.
    template <std::size_t length> std::uint32_t sort(std::size_t windows) {
        std::uint32_t classCount = 0;
        for (std::size_t window = 0; window < windows; ++window) {
            const std::uint8_t* bytes = memory_.data() + window * windowStep;
            if (blankOf<length>(bytes)) {
                continue;
            }
            const std::uint32_t same = classOf<length>(bytes);
            if (same != none) {
                classes_[window] = same;
                continue;
            }
            const std::uint64_t hash = hashOfSize<length>(bytes);
            classes_[window] = classCount++;
            hashes_[window] = hash;
            std::uint32_t& head = heads_[hash & mask_];
            next_[window] = head;
            head = static_cast<std::uint32_t>(window);
        }
        return classCount;
    }

    std::span<const std::uint8_t> memory_;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> heads_;   // a class's first window, by hash
    std::vector<std::uint32_t> next_;    // the next class's window of the same bucket
    std::vector<std::uint64_t> hashes_;  // of the classes' first windows
    std::vector<std::uint32_t> classes_; // each window's class, none for blank windows
    std::vector<std::size_t> starts_;    // class c's windows are members_[starts_[c]] to members_[starts_[c + 1]]
    std::vector<std::uint32_t> members_;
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

// The runs of one graphic at one depth, found from anchors (see the opening comment).
class RunFinder {
public:
    explicit RunFinder(std::size_t memorySize) : memorySize_(memorySize) {}

    // The best match of the graphic at this depth among those spanning at least `atLeast` tiles (and every whole one).
    std::optional<Candidate> best(const savestate::Video& video, const TileTable& table,
                                  std::span<const std::uint8_t> graphic, int depth, std::size_t atLeast) {
        const std::size_t size = tiles::tileBytes(depth);
        const std::size_t count = tiles::wholeTiles(graphic.size(), depth);
        switch (size) {
        case 16:
            gather<16>(table, graphic, count);
            break;
        case 32:
            gather<32>(table, graphic, count);
            break;
        default:
            gather<64>(table, graphic, count);
            break;
        }
        if (solid_.empty()) {
            return std::nullopt;
        }
        const std::size_t fullSpan = solid_.back() - solid_.front() + 1;
        std::optional<Candidate> best;
        // Whether the graphic's non-blank tile j lies at its place from `origin` (which may lie below 0).
        const auto matches = [&](std::int64_t origin, std::size_t j) {
            const std::int64_t address = origin + static_cast<std::int64_t>(solid_[j] * size);
            return address >= 0 && classes_[j] != TileTable::none &&
                   table.classAt(static_cast<std::size_t>(address)) == classes_[j] &&
                   static_cast<std::size_t>(address) + size <= memorySize_;
        };
        const auto report = [&](std::int64_t origin, std::size_t from, std::size_t to) {
            const std::size_t start = static_cast<std::size_t>(origin + static_cast<std::int64_t>(solid_[from] * size));
            Found found;
            found.bitsPerPixel = depth;
            found.tileCount = count;
            if (from == 0 && to + 1 == solid_.size() && origin >= 0 &&
                static_cast<std::size_t>(origin) + count * size <= memorySize_) {
                found.share = Share::Whole;
                found.address = static_cast<std::uint32_t>(origin);
                found.tilesFound = count;
                found.blankTiles = count - solid_.size();
            } else if (to + 1 - from >= partTilesAtLeast) {
                found.share = Share::Part;
                found.address = static_cast<std::uint32_t>(start);
                found.firstTile = solid_[from];
                found.tilesFound = solid_[to] - solid_[from] + 1;
                found.blankTiles = found.tilesFound - (to + 1 - from);
            } else {
                return;
            }
            // Most runs lose on share or bytes alone, which `better` weighs first: the registers are asked only for
            // those that tie there or win.
            if (best && (found.share < best->found.share ||
                         (found.share == best->found.share && found.tilesFound < best->found.tilesFound))) {
                return;
            }
            const Candidate candidate{found, tilesOfABackground(video, depth, found.address)};
            // Of two runs alike in everything else, the one from the earlier tile.
            if (!best || better(candidate, *best) ||
                (!better(*best, candidate) && candidate.found.firstTile < best->found.firstTile)) {
                best = candidate;
            }
        };
        const auto round = [&](std::size_t step) {
            std::size_t previous = solid_.size(); // the previous anchor, none yet
            for (std::size_t place = 0; place <= solid_.back(); place += step) {
                const std::size_t anchor =
                    static_cast<std::size_t>(std::lower_bound(solid_.begin(), solid_.end(), place) - solid_.begin());
                if (anchor == previous) {
                    continue;
                }
                if (classes_[anchor] != TileTable::none) {
                    for (const std::uint32_t window : table.windowsOf(classes_[anchor])) {
                        const std::int64_t origin = static_cast<std::int64_t>(std::size_t{window} * windowStep) -
                                                    static_cast<std::int64_t>(solid_[anchor] * size);
                        std::size_t from = anchor;
                        bool earlier = false;
                        while (from > 0 && matches(origin, from - 1)) {
                            --from;
                            if (from == previous) {
                                earlier = true; // the previous anchor's run: reported from there
                                break;
                            }
                        }
                        if (earlier) {
                            continue;
                        }
                        std::size_t to = anchor;
                        while (to + 1 < solid_.size() && matches(origin, to + 1)) {
                            ++to;
                        }
                        report(origin, from, to);
                    }
                }
                previous = anchor;
            }
        };
        // The span below which no run can matter: shorter than a part, than `atLeast`, than the best found.
        const auto needed = [&] {
            std::size_t span = std::min(fullSpan, std::max(partTilesAtLeast, atLeast));
            if (best) {
                span = std::max(span, best->found.share == Share::Whole ? fullSpan : best->found.tilesFound);
            }
            return span;
        };
        for (std::size_t step = fullSpan;;) {
            round(step);
            const std::size_t span = needed();
            if (step <= span) {
                break;
            }
            step = std::max(step / stepDivisor, span);
        }
        return best;
    }

private:
    // The graphic's non-blank tiles of `length` bytes, and their classes.
    template <std::size_t length>
    void gather(const TileTable& table, std::span<const std::uint8_t> graphic, std::size_t count) {
        solid_.clear();
        classes_.clear();
        for (std::size_t tile = 0; tile < count; ++tile) {
            const std::uint8_t* bytes = graphic.data() + tile * length;
            if (!blankOf<length>(bytes)) {
                solid_.push_back(tile);
                classes_.push_back(table.classOf<length>(bytes));
            }
        }
    }

    // Each round's anchors are this many times as close as the last round's.
    static constexpr std::size_t stepDivisor = 4;
    std::size_t memorySize_;
    std::vector<std::size_t> solid_;     // the graphic's non-blank tiles
    std::vector<std::uint32_t> classes_; // their classes in video memory
};

// Where one graphic lies: each of its depths in turn, smallest first.
Found lookFor(const savestate::Video& video, const std::vector<TileTable>& tables, RunFinder& finder,
              std::span<const std::uint8_t> graphic) {
    Found result;
    const std::size_t length = graphic.size();
    result.tileCount = tiles::wholeTiles(length, depths[0]);
    std::optional<Candidate> best;
    for (std::size_t d = 0; d < depths.size(); ++d) {
        const int depth = depths[d];
        if (tiles::wholeTiles(length, depth) * tiles::tileBytes(depth) !=
            tiles::wholeTiles(length, depths[0]) * tiles::tileBytes(depths[0])) {
            continue;
        }
        // Runs covering fewer bytes than the best at a smaller depth lose to it.
        std::size_t atLeast = 0;
        if (best) {
            const Found& before = best->found;
            atLeast = before.share == Share::Whole
                          ? std::numeric_limits<std::size_t>::max()
                          : (before.tilesFound * tiles::tileBytes(before.bitsPerPixel) + tiles::tileBytes(depth) - 1) /
                                tiles::tileBytes(depth);
        }
        const std::optional<Candidate> found = finder.best(video, tables[d], graphic, depth, atLeast);
        if (found && (!best || better(*found, *best))) {
            best = found;
        }
    }
    return best ? best->found : result;
}

} // namespace

// The graphics given wait in `given` until a thread takes them up; video memory's tables are made once, by the
// first thread that starts, while the others wait for them.
struct GraphicSearch::Work {
    using Given = std::pair<std::size_t, std::span<const std::uint8_t>>;
    static constexpr std::size_t wakeFor = 16;

    explicit Work(const savestate::Video& v, std::size_t graphics) : video(v), results(graphics) {
        given.reserve(graphics);
    }

    // Made by the first thread that gets here; the others wait for them (after memory that ran out, the next one
    // tries again).
    const std::vector<TileTable>& tablesMade() {
        const std::lock_guard lock(making);
        if (tables.empty()) {
            std::vector<TileTable> all;
            for (const int depth : depths) {
                all.emplace_back(video.memory, tiles::tileBytes(depth));
            }
            tables = std::move(all);
        }
        return tables;
    }

    // The next graphic given, waiting while more may come; none when every one given is taken and no more will be.
    std::optional<Given> take() {
        std::unique_lock lock(mutex);
        more.wait(lock, [this] { return taken < given.size() || closed; });
        if (taken == given.size()) {
            return std::nullopt;
        }
        return given[taken++];
    }

    // Looks for graphics as they come until no more will.
    void look() {
        const std::vector<TileTable>& all = tablesMade();
        RunFinder finder(video.memory.size());
        while (const std::optional<Given> graphic = take()) {
            results[graphic->first] = lookFor(video, all, finder, graphic->second);
        }
    }

    // No more graphics will come: with `dropped`, those not yet taken up are left alone.
    void close(bool dropped) {
        {
            const std::lock_guard lock(mutex);
            closed = true;
            if (dropped) {
                taken = given.size();
            }
        }
        more.notify_all();
    }

    void joinHelpers() {
        for (std::thread& helper : helpers) {
            if (helper.joinable()) {
                helper.join();
            }
        }
    }

    const savestate::Video& video;
    std::mutex making; // over tables
    std::vector<TileTable> tables;
    std::vector<Found> results; // each written by the one thread that took its graphic up
    std::mutex mutex;           // over given, taken, closed and faults
    std::condition_variable more;
    std::vector<Given> given;
    std::size_t taken = 0;
    bool closed = false;
    std::vector<std::exception_ptr> faults; // memory that ran out on a helper, thrown on the caller's thread
    std::vector<std::thread> helpers;
};

GraphicSearch::GraphicSearch(const savestate::Video& video, std::size_t graphics, unsigned threads)
    : work_(std::make_unique<Work>(video, graphics)) {
    const unsigned helpers = std::clamp(threads, 1u, mostSearchThreads) - 1;
    work_->helpers.reserve(helpers);
    for (unsigned started = 0; started < helpers; ++started) {
        try {
            work_->helpers.emplace_back([work = work_.get()] {
                try {
                    work->look();
                } catch (...) {
                    const std::lock_guard lock(work->mutex);
                    work->faults.push_back(std::current_exception());
                }
            });
        } catch (const std::system_error&) {
            break; // the caller's thread does the helpers' work
        }
    }
}

GraphicSearch::~GraphicSearch() {
    work_->close(true);
    work_->joinHelpers();
}

void GraphicSearch::add(std::size_t number, std::span<const std::uint8_t> graphic) {
    {
        const std::lock_guard lock(work_->mutex);
        // Room for every number was kept, so that a graphic given is never memory that runs out.
        if (work_->closed || number >= work_->results.size() || work_->given.size() == work_->results.size()) {
            return;
        }
        work_->given.emplace_back(number, graphic);
        // A helper is woken for a few graphics at a time, not one: a wake costs more than looking for a graphic.
        if ((work_->given.size() - work_->taken) % Work::wakeFor != 0) {
            return;
        }
    }
    work_->more.notify_one();
}

std::vector<Found> GraphicSearch::results() {
    work_->close(false);
    std::exception_ptr fault;
    try {
        work_->look();
    } catch (...) {
        fault = std::current_exception();
        work_->close(true);
    }
    work_->joinHelpers();
    if (!work_->faults.empty()) {
        fault = work_->faults.front();
    }
    if (fault) {
        std::rethrow_exception(fault);
    }
    return std::move(work_->results);
}

std::vector<Found> findGraphics(const savestate::Video& video, std::span<const std::span<const std::uint8_t>> graphics,
                                unsigned threads) {
    GraphicSearch search(video, graphics.size(), threads);
    for (std::size_t g = 0; g < graphics.size(); ++g) {
        search.add(g, graphics[g]);
    }
    return search.results();
}

} // namespace screen

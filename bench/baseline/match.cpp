// The baseline finder's code, unchanged but for its namespace, and its block writer.
#include "bench/baseline/match.h"

#include "store/format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace baseline {

namespace {

// Hash values, as a power of two: enough that the window's keys rarely share one by chance.
constexpr int fewestHashBits = 6;
constexpr int mostHashBits = 12;
// Entries linked at once: at most one per position of the window, and those of one match ahead of it.
constexpr std::size_t mostEntries = store::window + store::maxMatch;

// Matching bytes of input[a...] and input[b...], at most count of them; b + count is within the input and a < b.
std::size_t countEqual(const std::uint8_t* input, std::size_t a, std::size_t b, std::size_t count) {
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, input + a + n, 8);
        std::memcpy(&y, input + b + n, 8);
        if (x != y) {
            const std::uint64_t differ = x ^ y;
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return n + static_cast<std::size_t>(bit / 8);
        }
    }
    while (n < count && input[a + n] == input[b + n]) {
        ++n;
    }
    return n;
}

} // namespace

template <class Position>
MatchFinder<Position>::MatchFinder(std::span<const std::uint8_t> bytes)
    : input(bytes), size(static_cast<Position>(bytes.size())) {
    const int hashBits = std::clamp(static_cast<int>(std::bit_width(bytes.size())), fewestHashBits, mostHashBits);
    hashShift = 32 - static_cast<std::uint32_t>(hashBits);
    const std::size_t ringSize = std::bit_ceil(std::min(bytes.size(), mostEntries));
    ringMask = static_cast<Position>(ringSize - 1);
    nextPairs = std::make_unique_for_overwrite<Position[]>(ringSize);
    runs = std::make_unique_for_overwrite<Run[]>(ringSize);
    pairChains.resize(std::size_t{1} << hashBits);
    runChains.resize(std::size_t{1} << hashBits);
    valueChains.resize(256);
}

template <class Position>
template <class LinkOf>
void MatchFinder<Position>::append(Chain& chain, Position member, LinkOf linkOf) {
    if (chain.head == none) {
        chain.head = member;
    } else {
        linkOf(chain.tail) = member;
    }
    chain.tail = member;
}

// Positions and runs are let go in the order they were linked, each the first of its chains by then. The single
// positions' loops work on local copies of the members: the compiler cannot tell those apart from the chain
// stores in between.
template <class Position> void MatchFinder<Position>::moveWindow(Position windowStart, Position p) {
    const std::uint8_t* const bytes = input.data();
    Position* const next = nextPairs.get();
    Chain* const pairs = pairChains.data();
    const Position mask = ringMask;
    const std::uint32_t shift = hashShift;
    const auto pairHash = [&](Position q) { return hashOf(bytes[q] | std::uint32_t{bytes[q + 1]} << 8, shift); };

    // The sweep steps over a run from its first position to its last, as linking did.
    const Position leaveBelow = std::min(windowStart, linked);
    Position q = unlinked;
    while (q < leaveBelow) {
        if (bytes[q] != bytes[q + 1]) {
            pairs[pairHash(q)].head = next[q & mask];
            ++q;
        } else {
            q = run(runsPassed++).end - 1;
        }
    }
    unlinked = q;
    Position number = runsLeaving;
    for (; number < runsMade && last(run(number)) < windowStart; ++number) {
        const Run& gone = run(number);
        runChains[hash(gone.key)].head = gone.next;
        valueChains[input[gone.first]].head = gone.nextOfValue;
    }
    runsLeaving = number;

    // Positions up to the one before the last begin a pair.
    const Position end = size > 0 ? std::min<Position>(p, size - 1) : 0;
    q = linked;
    while (q < end) {
        if (bytes[q + 1] != bytes[q]) {
            next[q & mask] = none;
            // The link to set is chosen, not branched to: whether a chain is empty is hard to foretell.
            Chain& chain = pairs[pairHash(q)];
            Position* const link = chain.head == none ? &chain.head : &next[chain.tail & mask];
            *link = q;
            chain.tail = q;
            ++q;
        } else {
            q = linkRun(q);
        }
    }
    linked = q;
}

// The run's last position begins a pair of two different bytes, or is the input's last byte.
template <class Position> Position MatchFinder<Position>::linkRun(Position q) {
    const auto end = static_cast<Position>(q + 2 + countEqual(input.data(), q + 1, q + 2, size - q - 2));
    const Position number = runsMade++;
    run(number) = {q, end, keyOfRun(input[q], end < size ? input[end] : 256), none, none};
    append(runChains[hash(run(number).key)], number, [this](Position n) -> Position& { return run(n).next; });
    append(valueChains[input[q]], number, [this](Position n) -> Position& { return run(n).nextOfValue; });
    return end - 1;
}

template <class Position>
std::uint32_t MatchFinder<Position>::matchLength(Position s, Position runEndAtS, Position p,
                                                 std::uint32_t runAtP) const {
    if (runEndAtS - s != runAtP) {
        return static_cast<std::uint32_t>(
            std::min<Position>(std::min<Position>(runEndAtS - s, runAtP), store::maxMatch));
    }
    if (runAtP >= store::maxMatch) {
        return store::maxMatch;
    }
    const auto limit = static_cast<std::uint32_t>(std::min<Position>(store::maxMatch, size - p));
    return runAtP + static_cast<std::uint32_t>(countEqual(input.data(), s + runAtP, p + runAtP, limit - runAtP));
}

template <class Position> Match MatchFinder<Position>::find(Position p) {
    const Position windowStart = p > store::window ? p - store::window : 0;
    moveWindow(windowStart, p);
    if (size - p < store::minMatch) {
        return {};
    }
    // The run at p, counted only up to the longest length: against a candidate whose run is as long, a run
    // that long already gives the longest match, so its exact length never changes the choice.
    const auto runAtP =
        input[p + 1] != input[p]
            ? 1u
            : static_cast<std::uint32_t>(
                  2 + countEqual(input.data(), p + 1, p + 2, std::min<Position>(store::maxMatch, size - p) - 2));
    return runAtP == 1 ? findAfterPair(p) : findInRun(p, windowStart, runAtP);
}

// p begins with two different bytes: the scan's rules along the chain of that pair.
template <class Position> Match MatchFinder<Position>::findAfterPair(Position p) {
    const std::uint32_t key = keyOfPair(p);
    Match best;
    for (Position s = pairChains[hash(key)].head; s != none; s = nextPair(s)) {
        // A longer match than the best must hold the byte just past the best's length.
        if (keyOfPair(s) != key || p + best.length >= size || input[s + best.length] != input[p + best.length]) {
            continue;
        }
        const std::uint32_t m = matchLength(s, s + 1, p, 1);
        if (m >= store::maxMatch) {
            return at(store::maxMatch, s, p);
        }
        if (m > best.length) {
            best = at(m, s, p);
        }
    }
    return best;
}

// p begins a run of runAtP bytes (2 or more): the two steps over the runs of its value.
template <class Position>
Match MatchFinder<Position>::findInRun(Position p, Position windowStart, std::uint32_t runAtP) {
    const std::uint8_t value = input[p];
    Match best;
    // Step 1: the farthest run that reaches runAtP, or else the longest, the farthest among equals.
    bool reached = false;
    for (Position i = valueChains[value].head; i != none; i = run(i).nextOfValue) {
        const Position s = std::max(run(i).first, windowStart);
        const Position runAtS = run(i).end - s;
        if (runAtS >= runAtP) {
            best = at(matchLength(s, run(i).end, p, runAtP), s, p);
            reached = true;
            break;
        }
        if (runAtS > best.length) {
            best = at(static_cast<std::uint32_t>(runAtS), s, p);
        }
    }
    if (!reached || best.length >= store::maxMatch || p + runAtP >= size) {
        return best;
    }
    // Step 2: runs of the value followed by the byte after the run at p, at the position of an equal run.
    const std::uint32_t key = keyOfRun(value, input[p + runAtP]);
    for (Position i = runChains[hash(key)].head; i != none; i = run(i).next) {
        const Run& r = run(i);
        if (r.key != key || r.end - std::max(r.first, windowStart) < runAtP) {
            continue;
        }
        const Position s = r.end - runAtP;
        if (s >= p || p + best.length >= size || input[s + best.length] != input[p + best.length]) {
            continue;
        }
        const std::uint32_t m = matchLength(s, r.end, p, runAtP);
        if (m >= store::maxMatch) {
            return at(store::maxMatch, s, p);
        }
        if (m > best.length) {
            best = at(m, s, p);
        }
    }
    return best;
}

template class MatchFinder<std::uint32_t>;
template class MatchFinder<std::uint64_t>;

namespace {

template <class Position> std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block;
    if (input.empty()) {
        return block;
    }
    const std::size_t n = input.size();
    // Every item a literal: the longest that a block of n bytes can be.
    block.reserve(n + (n + 7) / 8);
    MatchFinder<Position> finder(input);

    std::size_t flagIndex = 0;
    unsigned bits = 0;
    int count = 0;
    block.push_back(0);
    std::size_t p = 0;
    for (;;) {
        // The first byte is always a literal: there is nothing before it to refer to.
        const Match match = p == 0 ? Match{} : finder.find(static_cast<Position>(p));
        if (match.length > 0) {
            block.push_back(store::referenceFirstByte(match.length, match.distance));
            block.push_back(store::referenceSecondByte(match.distance));
            p += match.length;
            bits = bits << 1 | 1;
        } else {
            block.push_back(input[p]);
            p += 1;
            bits <<= 1;
        }
        ++count;
        // The flag byte is complete after eight items or after the last one; its unused low bits stay 0, and
        // no flag byte follows the last item.
        const bool done = p == n;
        if (count == store::itemsPerGroup || done) {
            block[flagIndex] = static_cast<std::uint8_t>(bits << (store::itemsPerGroup - count));
            if (done) {
                return block;
            }
            flagIndex = block.size();
            block.push_back(0);
            bits = 0;
            count = 0;
        }
    }
}

} // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    if (input.size() < MatchFinder<std::uint32_t>::largestInput) {
        return writeBlock<std::uint32_t>(input);
    }
    return writeBlock<std::uint64_t>(input);
}

} // namespace baseline

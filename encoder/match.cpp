// MatchFinder: the chains of the window's positions and runs, and the farthest-first walks along them.
#include "encoder/match.h"

#include "store/store.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace encoder {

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
MatchFinder<Position>::MatchFinder(std::span<const std::uint8_t> input)
    : input(input), size(static_cast<Position>(input.size())) {
    const int hashBits = std::clamp(static_cast<int>(std::bit_width(input.size())), fewestHashBits, mostHashBits);
    hashShift = 32 - static_cast<std::uint32_t>(hashBits);
    const std::size_t ringSize = std::bit_ceil(std::min(input.size(), mostEntries));
    ring = std::make_unique_for_overwrite<Entry[]>(ringSize);
    ringMask = static_cast<Position>(ringSize - 1);
    byHash.head.assign(std::size_t{1} << hashBits, none);
    byHash.tail.resize(std::size_t{1} << hashBits);
    byValue.head.assign(256, none);
    byValue.tail.resize(256);
}

template <class Position>
void MatchFinder<Position>::append(Heads& heads, std::uint32_t slot, Position number, Position Entry::*link) {
    if (heads.head[slot] == none) {
        heads.head[slot] = number;
    } else {
        entry(heads.tail[slot]).*link = number;
    }
    heads.tail[slot] = number;
}

// Entries are let go in the order they were made, each the first of its chains by then. Counters and entries
// are copied to locals first: the compiler cannot tell them apart from the chain stores in between.
template <class Position> void MatchFinder<Position>::moveWindow(Position windowStart, Position p) {
    Position number = leaving;
    const Position end = made;
    while (number < end) {
        const Entry gone = entry(number);
        if (last(gone) >= windowStart) {
            break;
        }
        byHash.head[hash(gone.key)] = gone.next;
        if (isRun(gone)) {
            byValue.head[input[gone.first]] = gone.nextRun;
        }
        ++number;
    }
    leaving = number;

    number = made;
    Position q = linked;
    while (q < p && q + store::minMatch <= size) {
        Entry fresh{q, q + 1, keyOfPair(input[q], input[q + 1]), none, none};
        if (input[q + 1] == input[q]) {
            fresh.runEnd = static_cast<Position>(q + 2 + countEqual(input.data(), q + 1, q + 2, size - q - 2));
            fresh.key = keyOfRun(input[q], fresh.runEnd < size ? input[fresh.runEnd] : 256);
            append(byValue, input[q], number, &Entry::nextRun);
        }
        append(byHash, hash(fresh.key), number, &Entry::next);
        entry(number) = fresh;
        ++number;
        q = last(fresh) + 1;
    }
    made = number;
    linked = q;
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
    const std::uint32_t key = keyOfPair(input[p], input[p + 1]);
    Match best;
    for (Position i = byHash.head[hash(key)]; i != none; i = entry(i).next) {
        const Position s = entry(i).first;
        // A longer match than the best must hold the byte just past the best's length.
        if (entry(i).key != key || p + best.length >= size || input[s + best.length] != input[p + best.length]) {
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
    for (Position i = byValue.head[value]; i != none; i = entry(i).nextRun) {
        const Position s = std::max(entry(i).first, windowStart);
        const Position runAtS = entry(i).runEnd - s;
        if (runAtS >= runAtP) {
            best = at(matchLength(s, entry(i).runEnd, p, runAtP), s, p);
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
    for (Position i = byHash.head[hash(key)]; i != none; i = entry(i).next) {
        const Entry& e = entry(i);
        if (e.key != key || e.runEnd - std::max(e.first, windowStart) < runAtP) {
            continue;
        }
        const Position s = e.runEnd - runAtP;
        if (s >= p || p + best.length >= size || input[s + best.length] != input[p + best.length]) {
            continue;
        }
        const std::uint32_t m = matchLength(s, e.runEnd, p, runAtP);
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

} // namespace encoder

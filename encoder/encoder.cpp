// Encoder's search tables, made once for all its inputs, and the one-call forms, which make them for the call.
#include "encoder/encoder.h"

#include "encoder/tables.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

Encoder::Encoder() : tables_(std::make_unique<encoder::SearchTables>()) {}

Encoder::Encoder(encoder::Lanes lanes) : tables_(std::make_unique<encoder::SearchTables>(lanes)) {}

Encoder::~Encoder() = default;

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> input) {
    return Encoder().encode(input);
}

std::vector<std::uint8_t> encodeSmallestBlock(std::span<const std::uint8_t> input) {
    return Encoder().encodeSmallest(input);
}

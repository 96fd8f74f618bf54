/*
 * Builds a random UUID from four 32-bit draws, fixing six of the 128 bits before writing them as
 * lowercase hex.
 */
#include "olvex/notemerge/identities.hpp"

#include <array>
#include <cstdint>
#include <random>

OLVEX_BEGIN_NAMESPACE

std::string random_uuid4() {
    // std::random_device reads the kernel's random source on Linux, so each draw is seeded anew.
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t r = device();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, so 0xFF turns into 0xBF and the first digit here is 8, 9, a or
    // b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Counted in bytes, two digits each: the groups come out as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 15]);
    }
    return text;
}

OLVEX_END_NAMESPACE

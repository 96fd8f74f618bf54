#include "olvexdiff/parts_read.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "olvex/json/reader.hpp"

namespace olvex::diffcli {

namespace {

using json::Value;

bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The offset of the cells array's first item when `text` opens with {"cells": [ (whitespace
// allowed between the tokens) and that item is an object; 0 otherwise.
std::size_t first_cell(std::string_view text) noexcept {
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < text.size() && is_space(text[i])) ++i;
    };
    const auto token = [&](std::string_view t) {
        skip();
        if (text.substr(i, t.size()) != t) return false;
        i += t.size();
        return true;
    };
    if (!token("{") || !token("\"cells\"") || !token(":") || !token("[")) return 0;
    skip();
    return i < text.size() && text[i] == '{' ? i : 0;
}

// A boundary between two cells: the comma that ends one run and the opening brace of the
// next cell (at least two bytes apart, the room for "]]" and "[["), and the end of the key
// that was found after the brace (where a search for the next boundary begins).
struct Cut {
    std::size_t comma;
    std::size_t brace;
    std::size_t after;
};

// The first place whose key "cell_type" starts at `from` or later (before `limit`) and that
// reads as a boundary between cells: "}", a comma, then an object whose first key that is,
// whitespace between; the "}" at `from` or later. Whether it really is one is settled by
// reading the parts.
std::optional<Cut> next_cut(std::string_view text, std::size_t from, std::size_t limit) {
    static constexpr std::string_view kKey = "\"cell_type\"";
    const std::size_t start = from;
    while (from < limit) {
        const void* hit = ::memmem(text.data() + from, limit - from, kKey.data(), kKey.size());
        if (hit == nullptr) return std::nullopt;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        from = at + 1;
        std::size_t j = at;
        while (j > 0 && is_space(text[j - 1])) --j;
        if (j == 0 || text[j - 1] != '{') continue;
        const std::size_t brace = j - 1;
        j = brace;
        while (j > 0 && is_space(text[j - 1])) --j;
        if (j == 0 || text[j - 1] != ',') continue;
        const std::size_t comma = j - 1;
        if (brace - comma < 2) continue;
        j = comma;
        while (j > 0 && is_space(text[j - 1])) --j;
        if (j == 0 || text[j - 1] != '}' || j - 1 < start) continue;
        return Cut{comma, brace, at + kKey.size()};
    }
    return std::nullopt;
}

// One part: the bytes [begin, end) of the file, read from a private mapping of them in which
// `head` is written at its start and "]]" at its end when `close`.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view head;
    bool close = false;
    bool last = false;
    std::optional<Value> value;
};

// Reads one part; leaves `part.value` empty when it does not read as it must.
void read_part(Part& part, int fd, MappedSpan& span, const std::string& message) noexcept {
    try {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t offset = part.begin / page * page;
        const std::size_t size = part.end - offset;
        void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(offset));
        if (mapping == MAP_FAILED) return;
        const PublishedMapping published(mapping, size, span, message);
        char* const base = published.data();
        char* const text = base + (part.begin - offset);
        const std::size_t length = part.end - part.begin;
        if (part.last) {
            // Not a document whose first "cells" is replaced by a later one: no "cells" in the
            // rest, written plainly or with an escape for one of its letters (c, e and l are
            // \u006., s is \u0073; the reader decodes keys before it compares them).
            static constexpr std::string_view kLater[] = {"\"cells\"", "\\u006", "\\u0073"};
            const std::size_t body = part.head.size();
            for (std::string_view later : kLater) {
                if (::memmem(text + body, length - body, later.data(), later.size()) != nullptr) return;
            }
        }
        std::memcpy(text, part.head.data(), part.head.size());
        if (part.close) std::memcpy(text + length - 2, "]]", 2);
        Value v = json::parse(std::string_view(text, length));
        if (!part.last) {
            // [[run]] must be one array holding the run's values.
            const json::Array& outer = v.as_array();
            if (outer.size() != 1 || !outer[0].is_array()) return;
        } else if (!v.is_object()) {
            return;
        } else if (const Value* cells = v.as_object().find("cells"); cells == nullptr || !cells->is_array()) {
            return;
        }
        part.value = std::move(v);
    } catch (...) {
        part.value.reset();
    }
}

}  // namespace

PublishedMapping::PublishedMapping(void* data, std::size_t size, MappedSpan& span, const std::string& message) noexcept
    : data_(static_cast<char*>(data)), size_(size), span_(span) {
    span.message.store(&message);
    span.end.store(data_ + size);
    span.begin.store(data_);
}

PublishedMapping::~PublishedMapping() {
    span_.begin.store(nullptr);
    ::munmap(data_, size_);
}

std::optional<Value> parse_in_parts(std::string_view text, int fd, unsigned parts, std::span<MappedSpan> spans,
                                    const std::string& message, std::size_t part_bytes) {
    if (parts > spans.size()) parts = static_cast<unsigned>(spans.size());
    if (parts > kMaxParts) parts = kMaxParts;
    if (part_bytes == 0) part_bytes = 1;
    if (text.size() / part_bytes < parts) parts = static_cast<unsigned>(text.size() / part_bytes);
    if (parts < 2) return std::nullopt;
    const std::size_t opening = first_cell(text);
    if (opening < 2) return std::nullopt;

    // The cuts, one near each k/parts of the text.
    std::vector<Cut> cuts;
    std::size_t from = opening + 1;
    for (unsigned k = 1; k < parts; ++k) {
        const std::size_t target = std::max(from, text.size() / parts * k);
        const std::optional<Cut> cut = next_cut(text, target, text.size());
        if (!cut) break;
        cuts.push_back(*cut);
        from = cut->after;
    }
    if (cuts.empty()) return std::nullopt;

    std::vector<Part> plan(cuts.size() + 1);
    static constexpr std::string_view kOpen = "[[";
    plan[0] = Part{opening - 2, cuts[0].comma + 2, kOpen, true, false, {}};
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        plan[i] = Part{cuts[i - 1].brace - 2, cuts[i].comma + 2, kOpen, true, false, {}};
    }
    const std::string_view head = text.substr(0, opening);
    plan.back() = Part{cuts.back().brace - head.size(), text.size(), head, false, true, {}};

    // The calling thread reads the first part, threads of their own the others (or, without
    // threads, the calling thread after its own).
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        for (; started < plan.size(); ++started) {
            threads.emplace_back(read_part, std::ref(plan[started]), fd, std::ref(spans[started]), std::cref(message));
        }
    } catch (const std::system_error&) {
        // the parts not started are read below
    }
    read_part(plan[0], fd, spans[0], message);
    for (std::size_t i = started; i < plan.size(); ++i) read_part(plan[i], fd, spans[i], message);
    for (std::thread& t : threads) t.join();
    for (const Part& part : plan) {
        if (!part.value) return std::nullopt;
    }

    // The last part's document, its cells preceded by those of the other parts, in order.
    Value document = std::move(*plan.back().value);
    json::Array& tail = document.as_object().find("cells")->as_array();
    std::size_t count = tail.size();
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) count += plan[i].value->as_array()[0].as_array().size();
    json::Array cells;
    cells.reserve(count);
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
        for (Value& cell : plan[i].value->as_array()[0].as_array()) cells.push_back(std::move(cell));
    }
    for (Value& cell : tail) cells.push_back(std::move(cell));
    tail = std::move(cells);
    return document;
}

}  // namespace olvex::diffcli

// Reading texts: the paths a text takes through the reader (decoded in one pass where it
// stands, or sized first) give the same value and the same errors, and the input's UTF-8 is
// checked wherever in a large document a fault lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::parse;
using olvex::json::to_text;

// Texts that stand well before the end of the input are decoded straight into the node store,
// where they end within the room left in a block, cross its end, or are too long for it; texts
// near the end of the input, and texts with faults, take the other path. Each case is read in
// every one of those places, as a text and as a key, and must come out the same.
TEST(TextPaths, TextsReadAlikeWhereverTheyStand) {
    struct Case {
        std::string input;     // the characters between the quotation marks
        std::string expected;  // the text as written back
    };
    std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"line of source\\n", "line of source\\n"},
        {"\\\"quoted\\\" \\\\ \\/ \\b\\f\\r\\t", "\\\"quoted\\\" \\\\ / \\b\\f\\r\\t"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82 na\xc3\xafve", "caf\\u00e9 \\u65e5\\u672c \\ud83d\\ude42 na\\u00efve"},
        {"\\u00e9\\uD83D\\uDE00\\ud800\\u0041\\udc00\\ud800\\ud800\\udc00\\u0000",
         "\\u00e9\\ud83d\\ude00\\ud800A\\udc00\\ud800\\ud800\\udc00\\u0000"},
        {"sixteen bytes!!\\n", "sixteen bytes!!\\n"},
        {std::string(15, 'a') + "\\u00e9", std::string(15, 'a') + "\\u00e9"},
        {std::string(2030, 'b') + "\\n", std::string(2030, 'b') + "\\n"},
        {std::string(5000, 'c') + "\\t" + std::string(100, 'd'), std::string(5000, 'c') + "\\t" + std::string(100, 'd')},
    };
    for (std::size_t n = 0; n < 40; ++n) cases.push_back({std::string(n, 'x') + "\\n", std::string(n, 'x') + "\\n"});
    for (const Case& c : cases) {
        // Many copies, so that some end near the end of a block of the store and some cross it.
        std::string array = "[", object = "{", values = "{";
        constexpr int kCopies = 300;
        for (int i = 0; i < kCopies; ++i) {
            array += (i ? ", \"" : "\"") + c.input + "\"";
            object += (i ? ", \"" : "\"") + std::to_string(i) + c.input + "\": " + std::to_string(i);
            values += (i ? ", \"" : "\"") + std::to_string(i) + "\": \"" + c.input + "\"";
        }
        array += "]";
        object += "}";
        values += "}";
        const olvex::json::Value a = parse(array + std::string(40, ' '));
        ASSERT_EQ(a.as_array().size(), static_cast<std::size_t>(kCopies));
        for (const olvex::json::Value& item : a.as_array()) ASSERT_EQ(to_text(item), "\"" + c.expected + "\"") << c.input;
        const olvex::json::Value o = parse(object + std::string(40, ' '));
        ASSERT_EQ(o.as_object().size(), static_cast<std::size_t>(kCopies));
        int i = 0;
        for (const auto& member : o.as_object()) {
            ASSERT_EQ(to_text(olvex::json::Value(member.key.view())), "\"" + std::to_string(i++) + c.expected + "\"");
        }
        const olvex::json::Value v = parse(values + std::string(40, ' '));
        for (const auto& member : v.as_object()) ASSERT_EQ(to_text(member.value), "\"" + c.expected + "\"") << c.input;
        EXPECT_EQ(to_text(parse("{\"k\": \"" + c.input + "\"}")), "{\"k\": \"" + c.expected + "\"}") << c.input;
        // And alone, its end within sixteen bytes of the input's end.
        EXPECT_EQ(to_text(parse("\"" + c.input + "\"")), "\"" + c.expected + "\"") << c.input;
    }
}

// Short member values are shared with an equal one read before, through a cache whose slots
// are taken over by newer texts: thousands of ids and names, many the prefix or the extension
// of another, around the longest shared size, repeated near and far, each read as itself.
TEST(TextPaths, SharedMemberTextsReadAsWritten) {
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i) {
        const std::size_t len = static_cast<std::size_t>(i * 7 % 31);
        const std::string unit = i % 3 == 0 ? "\xc3\xa9" : "n";
        std::string t = std::to_string(i * 2654435761u % 100000).substr(0, len);
        while (t.size() + unit.size() <= len) t += unit;
        texts.push_back(t);
        texts.push_back(t + "x");                            // an extension
        if (!t.empty()) texts.push_back(t.substr(0, t.size() - (t.back() & 0x80 ? 2 : 1)));  // a prefix
        texts.push_back(texts[static_cast<std::size_t>(i * 37 % texts.size())]);  // a repeat, near or far
    }
    std::string doc = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) doc += (i ? ", {\"id\": \"" : "{\"id\": \"") + texts[i] + "\", \"n\": 1}";
    doc += "]";
    const olvex::json::Value read = parse(doc);
    ASSERT_EQ(read.as_array().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(read.as_array()[i].as_object().at("id").as_string(), texts[i]) << i;
    }
    EXPECT_EQ(to_text(read, olvex::json::Layout{std::nullopt, false, false}), doc);
}

// A repeated key lets go of the earlier value while the document is read; a short text that
// the cache of member texts named must not come back from it afterwards (under the sanitizers
// a text taken from the cache after it went frees its block of the store while other values
// still lie there).
TEST(TextPaths, ATextDroppedByARepeatedKeyIsNotSharedAfterwards) {
    std::string doc = "[";
    for (int i = 0; i < 200; ++i) {
        const std::string t = "t" + std::to_string(i);
        doc += (i ? ", " : "") + std::string("{\"a\": \"") + t + "\", \"a\": 1}, {\"b\": \"" + t + "\", \"c\": [\"" + t + "\"]}";
    }
    doc += "]";
    {
        const olvex::json::Value read = parse(doc);
        const auto& items = read.as_array();
        ASSERT_EQ(items.size(), 400u);
        for (std::size_t i = 0; i < items.size(); i += 2) {
            ASSERT_EQ(items[i].as_object().size(), 1u);
            ASSERT_EQ(items[i + 1].as_object().at("b").as_string(), "t" + std::to_string(i / 2));
        }
    }
    EXPECT_EQ(to_text(parse(R"({"k": "same", "k": "other", "j": "same"})")), R"({"k": "other", "j": "same"})");
}

TEST(TextPaths, FaultsInsideTextsSayWhereWhateverFollows) {
    // The positions are json.loads' own; the values after the text keep it away from the end.
    const std::string more = ", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]";
    struct Case {
        std::string document;
        const char* message;
    };
    const Case cases[] = {
        {"[\"ab\\u12G4cd\"" + more, "Invalid \\uXXXX escape: line 1 column 6 (char 5)"},
        {"[\n \"a\\x b\"" + more, "Invalid \\escape: line 2 column 4 (char 5)"},
        {"[\"a\x01" "b\"" + more, "Invalid control character at: line 1 column 4 (char 3)"},
        {"{\"k\\q\": 1, \"b\": 2, \"c\": 3, \"d\": 4, \"e\": 5}", "Invalid \\escape: line 1 column 4 (char 3)"},
        {"[\"\\ud800\\uZZZZ\"" + more, "Invalid \\uXXXX escape: line 1 column 10 (char 9)"},
        {"[\"\xc3\xa9\xe6\x97\xa5 \\u12\"" + more, "Invalid \\uXXXX escape: line 1 column 7 (char 6)"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.document);
            ADD_FAILURE() << c.document;
        } catch (const olvex::ParseError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.document;
        }
    }
    // A byte that is not UTF-8 is the error, even after another fault earlier in the file.
    for (const std::string& document : {"[\"ok\", \"\xff\"" + more, "[1 2, \"ok\", \"\xff\"" + more}) {
        try {
            parse(document);
            ADD_FAILURE() << document;
        } catch (const olvex::EncodingError& e) {
            const std::string offset = std::to_string(document.find('\xff'));
            EXPECT_EQ(std::string(e.what()), "not UTF-8: invalid byte 0xff at offset " + offset);
        }
    }
}

// Strict UTF-8 the plain way, for comparison: every sequence decoded and its code point checked.
bool reference_utf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) { len = 1; cp = c; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

TEST(TextPaths, Utf8CheckAgreesWithTheByteByByteRuleAtEveryOffset) {
    // Sound sequences at the edges of their ranges, and faults of every kind.
    const std::vector<std::string> pieces = {
        "a", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbf",
        "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf3\xbf\xbf\xbf",
        "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf",
        "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xf8\x88\x80\x80\x80", "\xfe", "\xff",
        "\xc2", "\xe2\x82", "\xf0\x9f\x98", "\xc2\x80\x80", "\xe2\x82\xac\xac", std::string(1, '\0'),
    };
    for (const std::string& piece : pieces) {
        for (std::size_t before = 0; before < 70; ++before) {
            for (std::size_t after : {0, 1, 2, 3, 17, 40}) {
                const std::string text = std::string(before, 'x') + piece + std::string(after, 'y');
                ASSERT_EQ(olvex::json::is_valid_utf8(text), reference_utf8(text)) << before << " " << after;
                const std::string wide = std::string(before, 'x') + "\xd0\xb4" + piece + "\xe6\x97\xa5" + std::string(after, 'y');
                ASSERT_EQ(olvex::json::is_valid_utf8(wide), reference_utf8(wide)) << before << " " << after;
            }
        }
    }
    // Random mixtures, mostly sound, of up to a few hundred bytes.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = next() % 80;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t r = next();
            text += r % 16 == 0 ? pieces[r / 16 % pieces.size()] : pieces[r / 16 % 10];
        }
        ASSERT_EQ(olvex::json::is_valid_utf8(text), reference_utf8(text)) << round;
    }
}


// The check runs a window at a time ahead of the reading: a fault far into a large document,
// inside a text that spans many windows, or after a syntax error, is still the error, at its
// own offset; characters that straddle the windows' ends are no fault.
TEST(TextPaths, Utf8FaultsAreFoundAnywhereInALargeDocument) {
    std::string lines;
    for (int i = 0; lines.size() < (3u << 20); ++i) lines += "\"line " + std::to_string(i) + " caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x99\x82\\n\", ";
    const std::string sound = "[" + lines + "\"" + std::string(1 << 20, 'x') + "\xc3\xa9\"]";
    EXPECT_NO_THROW(parse(sound));
    // Every character of the long run of multi-byte ones at the end of a window: no fault.
    std::string wide = "[\"";
    while (wide.size() < (1u << 20)) wide += "\xe6\x97\xa5";
    EXPECT_NO_THROW(parse(wide + "\"]"));
    // The same with its last character cut short.
    EXPECT_THROW(parse(wide.substr(0, wide.size() - 1) + "\"]"), olvex::EncodingError);
}

TEST(TextPaths, Utf8FaultsAreReportedAtTheirOffsetWhateverElseIsWrong) {
    std::string lines;
    for (int i = 0; lines.size() < (3u << 20); ++i) lines += "\"line " + std::to_string(i) + " caf\xc3\xa9\\n\", ";
    struct Case {
        const char* what;
        std::string before;  // the document up to the bad bytes
        std::string bad;
        std::string after;
    };
    const Case cases[] = {
        {"in a text far in", "[" + lines + "\"bad ", "\xff", " here\", 1]"},
        {"in a long text", "[\"" + std::string(3u << 20, 'y'), "\xc0\xaf", std::string(100, 'y') + "\"]"},
        {"a cut character at the very end", "[" + lines + "\"x\"]", "\xe2\x82", ""},
        {"after a syntax error", "[1 2, " + lines + "\"", "\xed\xa0\x80", "\"]"},
        {"after the document", "[" + lines + "1] x ", "\xff", ""},
    };
    for (const Case& c : cases) {
        try {
            parse(c.before + c.bad + c.after);
            ADD_FAILURE() << c.what;
        } catch (const olvex::EncodingError& e) {
            EXPECT_NE(std::string(e.what()).find("at offset " + std::to_string(c.before.size())), std::string::npos)
                << c.what << ": " << e.what();
        } catch (const olvex::Error& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

}  // namespace

// The value API cannot make a value that does not write as JSON: what the factories accept
// (and how it is written), what they refuse, and what the writer refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::Layout;
using olvex::json::Text;
using olvex::json::to_text;
using olvex::json::Value;

// The way the input enters the value API: as the digits of an integer, as a text value, or as the
// key of an object member.
enum class Made { Integer, Text, Key };
enum class Outcome { Written, ParseError, EncodingError };

struct FactoryCase {
    const char* name;
    Made made;
    // A std::string rather than a C string, so that an input can hold a NUL byte when it is built
    // with an explicit length.
    std::string input;
    Outcome outcome;
    const char* written;  // the value's text (for a key: of {key: 0}) when it is accepted
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name, not by its
// bytes, which may not be UTF-8.
void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.name; }
// Names have to be unique within one instantiation only: "NulByte" can stand under both Integers
// and Texts because the prefix tells them apart.
std::string Named(const testing::TestParamInfo<FactoryCase>& info) { return info.param.name; }

class Factories : public testing::TestWithParam<FactoryCase> {};

Value make(const FactoryCase& c) {
    switch (c.made) {
        case Made::Integer: return Value::integer(c.input);
        case Made::Text: return Value(c.input);
        case Made::Key: {
            Value v = Value::object();
            v.as_object().set(c.input, 0);
            return v;
        }
    }
    // Reached only by a value outside the enum; each case above returns.
    return Value();
}

TEST_P(Factories, AcceptWhatWritesAsJsonAndRefuseTheRest) {
    const FactoryCase& c = GetParam();
    switch (c.outcome) {
        case Outcome::Written: {
            const Value v = make(c);
            EXPECT_EQ(to_text(v), c.written);
            // What is written reads back as the same value, in the same bytes.
            EXPECT_TRUE(olvex::json::parse(to_text(v)) == v);
            EXPECT_EQ(to_text(olvex::json::parse(to_text(v))), c.written);
            break;
        }
        // The two refusals are distinct types: bad integer syntax is a ParseError, while bytes
        // that are not UTF-8 are an EncodingError.
        case Outcome::ParseError: EXPECT_THROW(make(c), olvex::ParseError); break;
        case Outcome::EncodingError: EXPECT_THROW(make(c), olvex::EncodingError); break;
    }
}

// The 30-digit number is far beyond 64 bits and has to keep every digit. "NulByte" needs its
// length of 2: as a plain literal it would end at the NUL and be the valid integer "1".
INSTANTIATE_TEST_SUITE_P(Integers, Factories, testing::Values(
    FactoryCase{"Zero", Made::Integer, "0", Outcome::Written, "0"},
    FactoryCase{"MinusZeroIsZero", Made::Integer, "-0", Outcome::Written, "0"},
    FactoryCase{"Negative", Made::Integer, "-17", Outcome::Written, "-17"},
    FactoryCase{"Huge", Made::Integer, "-123456789012345678901234567890", Outcome::Written, "-123456789012345678901234567890"},
    FactoryCase{"Letters", Made::Integer, "abc", Outcome::ParseError, ""},
    FactoryCase{"PlusSign", Made::Integer, "+5", Outcome::ParseError, ""},
    FactoryCase{"Empty", Made::Integer, "", Outcome::ParseError, ""},
    FactoryCase{"SignOnly", Made::Integer, "-", Outcome::ParseError, ""},
    FactoryCase{"LeadingZero", Made::Integer, "01", Outcome::ParseError, ""},
    FactoryCase{"LeadingZeroNegative", Made::Integer, "-007", Outcome::ParseError, ""},
    FactoryCase{"HugeWithLeadingZero", Made::Integer, "0123456789012345678901234567890", Outcome::ParseError, ""},
    FactoryCase{"Fraction", Made::Integer, "1.0", Outcome::ParseError, ""},
    FactoryCase{"Exponent", Made::Integer, "1e5", Outcome::ParseError, ""},
    FactoryCase{"Spaces", Made::Integer, " 5", Outcome::ParseError, ""},
    FactoryCase{"TrailingText", Made::Integer, "12]", Outcome::ParseError, ""},
    FactoryCase{"DoubleMinus", Made::Integer, "--1", Outcome::ParseError, ""},
    FactoryCase{"Hex", Made::Integer, "0x10", Outcome::ParseError, ""},
    FactoryCase{"NulByte", Made::Integer, std::string("1\0", 2), Outcome::ParseError, ""}), Named);

// Surrogates decide the hard cases. F0 9F 98 80 is U+1F600, written as the pair d83d, de00. A lone
// surrogate in three-byte form is accepted, and so is low before high, which makes no pair. High
// before low (ED A0 BD ED B8 80) is refused: its escapes would read back as U+1F600, whose UTF-8
// is the four bytes above, so the round trip would change the bytes.
INSTANTIATE_TEST_SUITE_P(Texts, Factories, testing::Values(
    FactoryCase{"Ascii", Made::Text, "a \"q\"\n", Outcome::Written, R"("a \"q\"\n")"},
    FactoryCase{"NulByte", Made::Text, std::string("a\0b", 3), Outcome::Written, R"("a\u0000b")"},
    FactoryCase{"TwoBytes", Made::Text, "\xc3\xa9", Outcome::Written, R"("\u00e9")"},
    FactoryCase{"Astral", Made::Text, "\xf0\x9f\x98\x80", Outcome::Written, R"("\ud83d\ude00")"},
    FactoryCase{"LoneHighSurrogate", Made::Text, "x\xed\xa0\x80", Outcome::Written, R"("x\ud800")"},
    FactoryCase{"LowThenHighAreBothLone", Made::Text, "\xed\xb0\x80\xed\xa0\x80", Outcome::Written, R"("\udc00\ud800")"},
    FactoryCase{"InvalidByte", Made::Text, "\xff", Outcome::EncodingError, ""},
    FactoryCase{"ContinuationAlone", Made::Text, "a\x80", Outcome::EncodingError, ""},
    FactoryCase{"Overlong", Made::Text, "\xc0\xaf", Outcome::EncodingError, ""},
    FactoryCase{"BeyondUnicode", Made::Text, "\xf4\x90\x80\x80", Outcome::EncodingError, ""},
    FactoryCase{"CutShort", Made::Text, "ab\xe2\x82", Outcome::EncodingError, ""},
    FactoryCase{"SurrogatePairInThreeByteForm", Made::Text, "\xed\xa0\xbd\xed\xb8\x80", Outcome::EncodingError, ""},
    FactoryCase{"InvalidAfterLongAscii", Made::Text, std::string(100, 'a') + "\xfe", Outcome::EncodingError, ""}), Named);

// Keys follow the rule of texts, and the empty key is a valid one. ED BF BF is the lone surrogate
// U+DFFF.
INSTANTIATE_TEST_SUITE_P(Keys, Factories, testing::Values(
    FactoryCase{"Plain", Made::Key, "k\xc3\xa9y", Outcome::Written, R"({"k\u00e9y": 0})"},
    FactoryCase{"Empty", Made::Key, "", Outcome::Written, R"({"": 0})"},
    FactoryCase{"LoneSurrogate", Made::Key, "\xed\xbf\xbf", Outcome::Written, R"({"\udfff": 0})"},
    FactoryCase{"InvalidByte", Made::Key, "\xff", Outcome::EncodingError, ""},
    FactoryCase{"SurrogatePairInThreeByteForm", Made::Key, "\xed\xa0\xbd\xed\xb8\x80", Outcome::EncodingError, ""}), Named);

TEST(Factories, EveryEntryChecksItsText) {
    EXPECT_THROW(Value(std::string_view("\xff")), olvex::EncodingError);
    EXPECT_THROW(Value(std::string("\xff")), olvex::EncodingError);
    EXPECT_THROW(Value("\xff"), olvex::EncodingError);
    EXPECT_THROW(Value::object({{"\xff", 1}}), olvex::EncodingError);
    EXPECT_THROW(Text("\xff"), olvex::EncodingError);
    // The cast selects the constructor for C strings, which has to report a null pointer as a
    // TypeError instead of reading through it.
    EXPECT_THROW(Value(static_cast<const char*>(nullptr)), olvex::TypeError);
    // A refused key leaves the object as it was.
    Value v = Value::object({{"a", 1}});
    // C3 opens a two-byte character that never gets its second byte.
    EXPECT_THROW(v.as_object().set("\xc3", 2), olvex::EncodingError);
    EXPECT_EQ(to_text(v), R"({"a": 1})");
    // Looking a key up takes any bytes.
    EXPECT_EQ(v.as_object().find("\xff"), nullptr);
}

TEST(Factories, MessagesSayWhatIsWrong) {
    try {
        Value::integer("+5");
        FAIL();
    } catch (const olvex::ParseError& e) {
        // The whole message is compared, so a change of wording has to be made here too.
        EXPECT_STREQ(e.what(), "not an integer: \"+5\" (an optional '-', then decimal digits without leading zeros)");
    }
    try {
        Value("ab\xff");
        FAIL();
    } catch (const olvex::EncodingError& e) {
        // The offset counts bytes from 0: 'a' is 0, 'b' is 1, and the bad byte is 2.
        EXPECT_STREQ(e.what(), "not UTF-8: invalid byte 0xff at offset 2");
    }
}

TEST(Writer, RefusesAValueThatHoldsItself) {
    Value a = Value::array({1});
    // Copies of a Value share their array, so this makes the array an element of itself.
    a.as_array().push_back(a);
    // Starts with content, to show that a failed append leaves the caller's string exactly as it
    // was, without a half-written value at its end.
    std::string out = "kept";
    EXPECT_THROW(olvex::json::append_text(a, out), olvex::TypeError);
    EXPECT_EQ(out, "kept");
    EXPECT_THROW(to_text(a, Layout{.indent = 1}), olvex::TypeError);
    a.as_array().clear();  // the cycle would keep both alive
}

TEST(Writer, WritesTheDeepestNestingReadingTakesAndRefusesDeeper) {
    // Builds `depth` arrays inside one another, starting from the innermost: nest(1) is [] and
    // nest(3) is [[[]]].
    auto nest = [](std::size_t depth) {
        Value v = Value::array();
        for (std::size_t i = 1; i < depth; ++i) v = Value::array({v});
        return v;
    };
    const std::size_t limit = olvex::json::kMaxDepth;
    const std::string written = to_text(nest(limit));
    EXPECT_TRUE(olvex::json::parse(written) == nest(limit));
    EXPECT_THROW(to_text(nest(limit + 1)), olvex::TypeError);
    // The brackets are added to the text because the writer refuses to produce this depth. Writer
    // and reader share one limit but report it with different errors: TypeError for a value,
    // ParseError for a text.
    EXPECT_THROW(olvex::json::parse("[" + written + "]"), olvex::ParseError);
}

// Texts and keys of every length up to 40, each in storage of exactly its size and with an
// escape at every position, written in both kinds of layout: the writer reads them sixteen
// bytes at a time and must stay within what their storage guarantees (under AddressSanitizer
// a read past it fails the test), and still write every byte.
TEST(Writer, TextsAndKeysOfEveryLengthAreWrittenWholeWithoutReadingPastThem) {
    for (std::size_t n = 0; n <= 40; ++n) {
        // The last round, `at` == n, places no quotation mark, so each length is also written
        // without any escape.
        for (std::size_t at = 0; at <= n; ++at) {
            // Exactly n bytes with no terminator after them, unlike the storage of a std::string,
            // so that a read one byte too far leaves the allocation.
            std::unique_ptr<char[]> bytes(new char[n]);
            // The letters change from byte to byte, so a byte lost, repeated or moved shows in the
            // comparison.
            for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
            if (at < n) bytes[at] = '"';
            const std::string_view text(bytes.get(), n);
            std::string expected(text);
            // The escape adds one byte before the mark: with n = 3 and at = 1 the text a"c is
            // expected as a\"c.
            if (at < n) expected.insert(at, 1, '\\');
            Value doc = Value::object();
            doc.as_object().set(text, Value(text));
            EXPECT_EQ(to_text(doc), "{\"" + expected + "\": \"" + expected + "\"}") << n << " " << at;
            EXPECT_EQ(to_text(doc, Layout{.indent = 2, .ensure_ascii = false}),
                      "{\n  \"" + expected + "\": \"" + expected + "\"\n}")
                << n << " " << at;
        }
    }
}

}  // namespace

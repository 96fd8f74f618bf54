// The notebook text form: what reading accepts, what it refuses, and the exact bytes written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::parse;
using olvex::json::to_text;

// Both fields are C strings, so a row cannot hold a text with a NUL byte inside; those inputs are
// built with an explicit length in a test of their own.
struct RoundTrip {
    const char* input;
    const char* expected;
};

class TextForm : public testing::TestWithParam<RoundTrip> {};

TEST_P(TextForm, WritesTheExpectedBytes) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(to_text(parse(c.input)), c.expected) << "input: " << c.input;
}

// A literal without fraction or exponent stays an integer with all its digits, and "-0" loses its
// sign there. Other finite literals become doubles: 1e15 is written in full with ".0", 1e16 with
// an exponent. Values out of range become Infinity or zero and keep their sign, while 2.5e-324
// lies just above half the smallest subnormal and so rounds up to 5e-324.
INSTANTIATE_TEST_SUITE_P(Numbers, TextForm, testing::Values(
    RoundTrip{"0", "0"},
    RoundTrip{"-0", "0"},
    RoundTrip{"-17", "-17"},
    RoundTrip{"9223372036854775807", "9223372036854775807"},
    RoundTrip{"9223372036854775808", "9223372036854775808"},
    RoundTrip{"-123456789012345678901234567890", "-123456789012345678901234567890"},
    RoundTrip{"0.00001", "1e-05"},
    RoundTrip{"0.0001", "0.0001"},
    RoundTrip{"1.5e16", "1.5e+16"},
    RoundTrip{"1e16", "1e+16"},
    RoundTrip{"1e15", "1000000000000000.0"},
    RoundTrip{"100.0", "100.0"},
    RoundTrip{"1E2", "100.0"},
    RoundTrip{"1.0e+0", "1.0"},
    RoundTrip{"-0.0", "-0.0"},
    RoundTrip{"0e7", "0.0"},
    RoundTrip{"0.1", "0.1"},
    RoundTrip{"123.456", "123.456"},
    RoundTrip{"123456789012345678.0", "1.2345678901234568e+17"},
    RoundTrip{"1e22", "1e+22"},
    RoundTrip{"1.7976931348623157e308", "1.7976931348623157e+308"},
    RoundTrip{"5e-324", "5e-324"},
    RoundTrip{"2.5e-324", "5e-324"},
    RoundTrip{"1e-310", "1e-310"},
    RoundTrip{"1e400", "Infinity"},
    RoundTrip{"-1e400", "-Infinity"},
    RoundTrip{"1e-400", "0.0"},
    RoundTrip{"-1e-400", "-0.0"},
    RoundTrip{"0.000000000000000000001e99999999999999999999", "Infinity"},
    RoundTrip{"NaN", "NaN"},
    RoundTrip{"Infinity", "Infinity"},
    RoundTrip{"-Infinity", "-Infinity"}));

INSTANTIATE_TEST_SUITE_P(Texts, TextForm, testing::Values(
    RoundTrip{R"("a\/b")", R"("a/b")"},
    RoundTrip{R"("\b\f\n\r\t\"\\")", R"("\b\f\n\r\t\"\\")"},
    RoundTrip{R"("\u0001\u001F")", R"("\u0001\u001f")"},
    RoundTrip{"\"\x7f~ \"", R"("\u007f~ ")"},
    RoundTrip{"\"h\xc3\xa9llo\"", R"("h\u00e9llo")"},
    RoundTrip{"\"\xe2\x80\xa8\"", R"("\u2028")"},
    RoundTrip{"\"\xf0\x9f\x98\x80\"", R"("\ud83d\ude00")"},
    RoundTrip{R"("\uD83D\uDE00")", R"("\ud83d\ude00")"},
    RoundTrip{R"("\ud800")", R"("\ud800")"},
    RoundTrip{R"("\udc00\ud800")", R"("\udc00\ud800")"},
    RoundTrip{R"("\ud800\u0041")", R"("\ud800A")"},
    RoundTrip{R"("\ud800\ud800\udc00")", R"("\ud800\ud800\udc00")"},
    RoundTrip{R"("\u0000")", R"("\u0000")"},
    RoundTrip{R"("")", R"("")"}));

// A repeated key keeps its first position and takes its last value, and keys stay in the order of
// reading instead of being sorted.
INSTANTIATE_TEST_SUITE_P(Structure, TextForm, testing::Values(
    RoundTrip{" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\":[]}\n", R"({"a": [1, 2], "b": {}, "c": []})"},
    RoundTrip{R"({"a":1,"b":2,"a":3})", R"({"a": 3, "b": 2})"},
    RoundTrip{R"({"z":1,"a":2})", R"({"z": 1, "a": 2})"},
    RoundTrip{R"([true,false,null])", R"([true, false, null])"},
    RoundTrip{R"({"\u00e9":"x"})", R"({"\u00e9": "x"})"},
    RoundTrip{"\"x\"", "\"x\""}));

class Refused : public testing::TestWithParam<const char*> {};

// EXPECT_THROW also accepts classes derived from olvex::Error, so this test does not tell the
// kinds of error apart.
TEST_P(Refused, IsAnError) {
    const std::string input = GetParam();
    EXPECT_THROW(parse(input), olvex::Error) << "input: " << input;
}

// The byte strings near the end are UTF-8 faults of different kinds: a stray byte, an encoded
// surrogate (ed a0 80), an overlong form (c0 af), a value above U+10FFFF (f4 90 80 80) and a cut
// sequence (e2 82). No-break space, form feed and vertical tab do not count as whitespace.
INSTANTIATE_TEST_SUITE_P(Inputs, Refused, testing::Values(
    "", " ", "\xEF\xBB\xBF{}", "{} x", "[1,]", "{\"a\":1,}", "[1 2]", "{1:2}", "{\"a\" 1}",
    "01", "1.", ".5", "+1", "-", "1e", "1e+", "0x10", "nan", "inf", "-NaN", "Infinityx", "NaN1",
    "tru", "nul", "[", "{", "{\"a\":", "\"abc", "\"\x01\"", "\"a\nb\"", "\"\\x\"", "\"\\u12\"",
    "\"\\u12G4\"", "\"\xff\"", "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\"",
    "\"\xe2\x82\"", "\xc2\xa0{}", "\f{}", "\v{}", "{}\x01", "'a'", "[1]]"));

TEST(TextForm, ByteOrderMarkAndInvalidUtf8HaveTheirOwnErrors) {
    EXPECT_THROW(parse("\xEF\xBB\xBF{}"), olvex::ParseError);
    EXPECT_THROW(parse("{\"a\": \"\xff\"}"), olvex::EncodingError);
    // The length 3 keeps the NUL in the string; without it the text would end at "{}", which is
    // valid.
    EXPECT_THROW(parse(std::string("{}\0", 3)), olvex::ParseError);
    EXPECT_THROW(parse(std::string("\"a\0\"", 4)), olvex::ParseError);
}

TEST(TextForm, ErrorsSayWhere) {
    try {
        parse("{\n  \"a\": [1,\n  2 x]}");
        FAIL();
    } catch (const olvex::ParseError& e) {
        EXPECT_STREQ(e.what(), "Expecting ',' delimiter: line 3 column 5 (char 17)");
    }
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(TextForm, DeepNestingReadsWritesAndFreesUpToTheLimit) {
    // Each value and its copy are destroyed at the end of their pass, so releasing a deep tree is
    // exercised along with reading, writing, copying and comparing it.
    for (std::size_t depth : {std::size_t{10000}, olvex::json::kMaxDepth}) {
        const std::string text = nested(depth);
        auto value = parse(text);
        EXPECT_EQ(to_text(value), text);
        auto copy = value.deep_copy();
        EXPECT_TRUE(copy == value);
    }
}

TEST(TextForm, NestingBeyondTheLimitIsAClearError) {
    try {
        // One level more than the deepest text the test above accepts, so the two tests together
        // fix the exact limit.
        parse(nested(olvex::json::kMaxDepth + 1));
        FAIL();
    } catch (const olvex::ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("Nesting deeper than"), std::string::npos) << e.what();
    }
    // A million levels of unclosed brackets fail the same way, without exhausting the stack.
    EXPECT_THROW(parse(std::string(1'000'000, '[')), olvex::ParseError);
}

TEST(TextForm, AnObjectWithManyKeysReadsInOrderWithDuplicatesInPlace) {
    std::string text = "{";
    constexpr int n = 200000;
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k7\": \"again\"}";
    const auto value = parse(text);
    const auto& members = value.as_object();
    // The text holds n + 1 members, but the second "k7" replaces the value of the first and adds
    // no entry.
    ASSERT_EQ(members.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(members.at("k7").as_string(), "again");
    EXPECT_EQ((members.begin() + 7)->key, "k7");
    EXPECT_EQ(members.at("k199999").as_int64(), 199999);
}

// Reading stores each distinct key once for the members that share it: keys that differ only
// in length or in one byte, escaped keys, the empty key and long keys must all stay apart, and
// a member's key must outlive the document it was read from.
TEST(TextForm, RepeatedKeysStayDistinctAndOutliveTheirDocument) {
    const std::vector<std::string> keys = {
        "", "a", "ab", "ba", "aa", "id", "di", "\\u00e9", "\\\"q\\\"", "a\\nb", std::string(64, 'k'),
        std::string(65, 'k'), std::string(300, 'k') + "x", "cell_type", "cell_typf",
    };
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i != 0) text += ", ";
        text += "{";
        // Each object holds the keys in another order, plus one key of its own.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            text += "\"" + keys[(k + static_cast<std::size_t>(i)) % keys.size()] + "\": " + std::to_string(k) + ", ";
        }
        text += "\"own" + std::to_string(i) + "\": " + std::to_string(i) + "}";
    }
    text += "]";
    olvex::json::Value document = parse(text);
    EXPECT_EQ(to_text(document), text);
    olvex::json::Value last = document.as_array().back();
    document = olvex::json::Value();
    const auto& members = last.as_object();
    ASSERT_EQ(members.size(), keys.size() + 1);
    EXPECT_EQ(members.at("a").as_int64() + 1, members.at("ab").as_int64());
    EXPECT_EQ(members.at("\xc3\xa9").as_int64(), 7 - 2999 % 15 + (7 < 2999 % 15 ? 15 : 0));
    EXPECT_TRUE(members.contains("\"q\""));
    EXPECT_TRUE(members.contains("a\nb"));
    EXPECT_TRUE(members.contains(std::string(300, 'k') + "x"));
    EXPECT_TRUE(members.contains("own2999"));
    EXPECT_FALSE(members.contains("own2998"));
    EXPECT_EQ(members.begin()->key, keys[2999 % keys.size()]);
}

// Texts and keys keep their size in the node in one of two forms, and live in the reader's
// arena or in an allocation of their own by their size: around every such limit a text read
// plainly, one read through its escapes (whose room is taken before its size is known) and
// one made by the value API must keep their whole size and characters, also once the
// document they were read from is gone.
TEST(TextForm, TextsAndKeysKeepTheirSizeAroundTheNodeLimits) {
    for (std::size_t n : {0, 1, 2030, 2036, 2037, 2040, 2041, 2048, 4094, 4095, 4096, 4097, 8191, 70000}) {
        SCOPED_TRACE(n);
        const std::string plain(n, 'p');
        std::string escaped_text;  // n characters, written with one escape a character
        for (std::size_t i = 0; i < n; ++i) escaped_text += i % 2 == 0 ? "\\n" : "\\u00e9";
        std::string decoded;
        for (std::size_t i = 0; i < n; ++i) decoded += i % 2 == 0 ? "\n" : "\xc3\xa9";
        olvex::json::Value kept_value, kept_object;
        {
            olvex::json::Value doc = parse("[\"" + plain + "\", \"" + escaped_text + "\", {\"" + plain + "\": 1, \"" +
                                           escaped_text + "\": 2}]");
            const auto& items = doc.as_array();
            EXPECT_EQ(items[0].as_string(), plain);
            EXPECT_EQ(items[1].as_string(), decoded);
            kept_value = items[1];
            kept_object = items[2];
        }
        EXPECT_EQ(kept_value.as_string().size(), decoded.size());
        EXPECT_EQ(kept_value.as_string(), decoded);
        const auto& members = kept_object.as_object();
        ASSERT_EQ(members.size(), n == 0 ? 1u : 2u);
        EXPECT_EQ(members.begin()->key.size(), n);
        EXPECT_EQ(members.begin()->key, plain);
        EXPECT_EQ(members.at(decoded).as_int64(), 2);
        olvex::json::Value made = olvex::json::Value::object({{decoded, olvex::json::Value(plain)}});
        EXPECT_EQ(made.as_object().begin()->key.size(), decoded.size());
        EXPECT_EQ(made.as_object().at(decoded).as_string(), plain);
        EXPECT_EQ(parse(to_text(made)), made);
    }
}

// A big document's nodes fill many chunks of the reader's arena, each freed with its last node.
// Values kept from the first item, from the middle and from the very last one (its text read
// past by the writer) must read and write as before once the document and every other item
// are gone, whatever order the chunks empty in.
TEST(TextForm, ValuesOutliveTheChunksOfABigDocument) {
    const int n = 60000;  // about 10 MB of nodes
    auto item = [](int i) {
        return "{\"id\": \"cell-" + std::to_string(i) + "\", \"source\": [\"line " + std::to_string(i) +
               " of a text long enough to matter\\n\", \"\\u00e9\"], \"n\": " + std::to_string(i) + "}";
    };
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += (i == 0 ? "" : ", ") + item(i);
    text += ", \"the last text\"]";
    std::vector<olvex::json::Value> kept;
    std::vector<int> which;
    {
        olvex::json::Value document = parse(text);
        auto& items = document.as_array();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(n) + 1);
        for (int i : {0, 1, n / 3, n / 2, n - 1}) {
            kept.push_back(items[static_cast<std::size_t>(i)]);
            which.push_back(i);
        }
        kept.push_back(items.back());
        // Every other item goes first, then the document with the rest.
        for (std::size_t i = 0; i < items.size(); i += 2) items[i] = olvex::json::Value();
    }
    ASSERT_EQ(kept.size(), which.size() + 1);
    for (std::size_t k = 0; k < which.size(); ++k) {
        EXPECT_EQ(to_text(kept[k]), item(which[k]));
        EXPECT_EQ(kept[k].as_object().at("n").as_int64(), which[k]);
    }
    EXPECT_EQ(to_text(kept.back()), "\"the last text\"");
}

TEST(TextForm, LongTextsWithEscapesSurviveTheWideScan) {
    // Escapes and non-ASCII characters at every offset around the 16-byte steps.
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string plain(pad, 'x');
        // The second plain run starts at byte pad + 7, so the two runs meet the 16-byte steps at
        // different offsets.
        const std::string input = "\"" + plain + "\\n\xc3\xa9\\\"" + plain + "\\u0007" + "\"";
        const std::string expected = "\"" + plain + "\\n\\u00e9\\\"" + plain + "\\u0007" + "\"";
        EXPECT_EQ(to_text(parse(input)), expected) << pad;
    }
}

// What write_fd (or `write`, which takes the same arguments) writes of `doc` into a file of
// its own.
using FdWriter = void (*)(const olvex::json::Value&, int, const olvex::json::Layout&);
std::string written_by_write_fd(const olvex::json::Value& doc, const olvex::json::Layout& layout = {},
                                FdWriter write = olvex::json::write_fd) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) throw std::runtime_error("no temporary file");
    try {
        write(doc, fileno(f), layout);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::string written(static_cast<std::size_t>(lseek(fileno(f), 0, SEEK_END)), '\0');
    const ssize_t n = pread(fileno(f), written.data(), written.size(), 0);
    std::fclose(f);
    if (n != static_cast<ssize_t>(written.size())) throw std::runtime_error("the file could not be read back");
    return written;
}

TEST(TextForm, TextsLongerThanTheWriteBufferAreWrittenAlike) {
    // write_fd streams through a bounded buffer, so a long text takes another path than in
    // to_text; both must give the same bytes, escapes and non-ASCII characters included.
    std::string text;
    for (int i = 0; text.size() < (8u << 20); ++i) {
        text += "plain run of text " + std::to_string(i);
        text += i % 3 == 0 ? "\n\"q\" " : i % 3 == 1 ? "\xc3\xa9\xf0\x9f\x98\x80" : "\x01\\";
    }
    const olvex::json::Value doc = olvex::json::Value::array({olvex::json::Value(text), olvex::json::Value(1)});
    const std::string written = written_by_write_fd(doc);
    EXPECT_TRUE(written == to_text(doc));
    EXPECT_TRUE(parse(written) == doc);
}

// write_fd streams through a buffer: a document of many buffers, with long texts written
// straight from the tree among them, must reach the file whole and in order, and a write that
// fails must end the call with an error.
TEST(TextForm, DocumentsOfManyBuffersAreWrittenInOrder) {
    olvex::json::Value doc = olvex::json::Value::array();
    for (int i = 0; i < 120000; ++i) {
        doc.as_array().push_back(olvex::json::Value("line " + std::to_string(i) + " \xc3\xa9\n"));
        if (i % 40000 == 7) doc.as_array().push_back(olvex::json::Value(std::string(3 << 20, 'a' + i % 26)));
    }
    const std::string expected = to_text(doc);
    ASSERT_GT(expected.size(), 8u << 20);
    const std::string written = written_by_write_fd(doc);
    EXPECT_TRUE(written == expected);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(olvex::json::write_fd(doc, full), olvex::SystemError);
    ::close(full);
}

// write_fd_in_parts writes a large array's items in parts on several threads: the bytes must be
// write_fd's in every layout (indentation continued across parts, separators between them),
// whichever array is the largest; nesting at the reader's limit inside an item is written, one
// level more is refused as write_fd refuses it; a failed write is an error.
TEST(TextForm, WritingInPartsGivesTheBytesOfWritingInTurn) {
    using olvex::json::Value;
    auto item = [](int i) {
        Value o = Value::object({{"id", Value("c" + std::to_string(i))}, {"n", Value(i)}, {"x", Value(0.5 * i)}});
        o.as_object().set("lines", Value::array({Value("caf\xc3\xa9 \"q\"\n"), Value("\xf0\x9f\x98\x80"), Value()}));
        if (i % 100 == 3) o.as_object().set("long", Value(std::string(200000, 'a' + i % 26)));
        return o;
    };
    Value items = Value::array(), small = Value::array();
    for (int i = 0; i < 3000; ++i) items.as_array().push_back(item(i));
    for (int i = 0; i < 600; ++i) small.as_array().push_back(Value(i));
    const Value docs[] = {
        Value::object({{"small", small}, {"cells", items}, {"metadata", Value::object({{"k", Value(1)}})}}),
        items,
        Value::object({{"few", Value::array({Value(1), Value(2)})}}),
    };
    olvex::json::Layout indented;
    indented.indent = 2;
    olvex::json::Layout unicode;
    unicode.indent = 1;
    unicode.ensure_ascii = false;
    unicode.final_newline = true;
    for (const Value& doc : docs) {
        for (const olvex::json::Layout& layout : {olvex::json::Layout{}, indented, unicode}) {
            const std::string in_parts = written_by_write_fd(doc, layout, olvex::json::write_fd_in_parts);
            EXPECT_TRUE(in_parts == written_by_write_fd(doc, layout));
            EXPECT_TRUE(in_parts == olvex::json::to_text(doc, layout));
        }
    }

    // An item whose nesting reaches kMaxDepth in the document (which is an array of them),
    // and one that goes a level past it.
    for (const std::size_t levels : {olvex::json::kMaxDepth - 1, olvex::json::kMaxDepth}) {
        Value deep = Value::array();
        for (std::size_t k = 1; k < levels; ++k) deep = Value::array({deep});
        Value doc = Value::array();
        for (int i = 0; i < 2000; ++i) doc.as_array().push_back(i == 1500 ? deep : Value(i));
        if (levels < olvex::json::kMaxDepth) {
            EXPECT_TRUE(written_by_write_fd(doc, {}, olvex::json::write_fd_in_parts) == written_by_write_fd(doc));
        } else {
            EXPECT_THROW(written_by_write_fd(doc, {}), olvex::TypeError);
            EXPECT_THROW(written_by_write_fd(doc, {}, olvex::json::write_fd_in_parts), olvex::TypeError);
        }
    }

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(olvex::json::write_fd_in_parts(docs[0], full), olvex::SystemError);
    ::close(full);
}

// parse_file_mapping gives the pages it has passed back as it goes: what it reads, and the
// place and kind of a fault near the end (whose message counts lines from bytes long given
// back), must be exactly what parse() gives for the same bytes in memory.
TEST(TextForm, AMappedFileReadsAsItsBytesDo) {
    std::string good = "[\n";
    for (int i = 0; good.size() < (12u << 20); ++i) {
        good += " {\n  \"id\": " + std::to_string(i) + ",\n  \"text\": \"line " + std::to_string(i) +
                " caf\xc3\xa9 \\u2014 \\\"q\\\"\\n\",\n  \"list\": [1, 2.5, null]\n },\n";
    }
    good += " {}\n]\n";
    const std::string tail_error = good.substr(0, good.size() - 3) + ",\n]\n";
    std::string bad_utf8 = good;  // a byte that is not UTF-8 near the end
    bad_utf8[bad_utf8.size() - 40] = '\xff';
    // One file per process: several builds' tests may run at once on one machine.
    const std::string path = testing::TempDir() + "json_text_test_mapped_" + std::to_string(::getpid()) + ".json";
    const std::string* cases[] = {&good, &tail_error, &bad_utf8};
    for (const std::string* bytes : cases) {
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes->data(), 1, bytes->size(), f), bytes->size());
            std::fclose(f);
        }
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        void* map = ::mmap(nullptr, bytes->size(), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        ASSERT_NE(map, MAP_FAILED);
        auto outcome = [](auto read) {
            try {
                return to_text(read());
            } catch (const olvex::Error& e) {
                return std::string(typeid(e).name()) + ": " + e.what();
            }
        };
        const std::string in_memory = outcome([&] { return parse(*bytes); });
        const std::string mapped = outcome([&] {
            return olvex::json::parse_file_mapping(std::string_view(static_cast<const char*>(map), bytes->size()));
        });
        ::munmap(map, bytes->size());
        EXPECT_TRUE(in_memory == mapped) << mapped.substr(0, 200);
        EXPECT_EQ(in_memory.substr(0, 2) == "[{", bytes == &good) << in_memory.substr(0, 200);
    }
    std::remove(path.c_str());
}

// Memory that is no read-only file mapping (here a large heap buffer, which the allocator maps
// anonymously) must not be given back: that would clear it. It is read as parse() reads it.
TEST(TextForm, ATextInOrdinaryMemoryIsReadWithoutGivingItsPagesBack) {
    std::string bytes = "[";
    while (bytes.size() < (8u << 20)) bytes += "\"a text that fills pages, one after another\", ";
    bytes += "0]";
    const std::string copy = bytes;
    const olvex::json::Value read = olvex::json::parse_file_mapping(bytes);
    EXPECT_TRUE(bytes == copy);
    EXPECT_TRUE(read == parse(copy));
}

TEST(TextForm, DoubleTextMatchesTheShortestRoundTrip) {
    EXPECT_EQ(olvex::json::double_text(0.5), "0.5");
    EXPECT_EQ(olvex::json::double_text(1e100), "1e+100");
    EXPECT_EQ(olvex::json::double_text(-1.25e-7), "-1.25e-07");
    EXPECT_EQ(olvex::json::double_text(1234.5), "1234.5");
    // 2^53 + 1 has no double of its own; the literal is already rounded to the even neighbour 2^53
    // before the call.
    EXPECT_EQ(olvex::json::double_text(9007199254740993.0), "9007199254740992.0");
}

}  // namespace

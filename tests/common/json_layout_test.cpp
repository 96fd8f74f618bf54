// Layouts: the bytes each setting writes, and recognising the layout of a file's bytes. The
// comparison with python3's json.dumps on many documents and notebooks is python_parity.py;
// these are the cases where the writer departs from it or where recognition must decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "olvex/json/layout.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::detect_layout;
using olvex::json::Layout;
using olvex::json::parse;
using olvex::json::to_text;
using olvex::json::Value;

const Layout kOneLine{};
const Layout kEditor = olvex::json::kEditorLayout;

TEST(Layouts, IndentedAsJsonDumpsWritesIt) {
    const Value doc = parse(R"({"a": [1, {}, [], {"b": null}], "c": "\u00e9"})");
    EXPECT_EQ(to_text(doc, Layout{.indent = 2}),
              "{\n  \"a\": [\n    1,\n    {},\n    [],\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": \"\\u00e9\"\n}");
    EXPECT_EQ(to_text(doc, Layout{.indent = 0, .ensure_ascii = false}),
              "{\n\"a\": [\n1,\n{},\n[],\n{\n\"b\": null\n}\n],\n\"c\": \"\xc3\xa9\"\n}");
    EXPECT_EQ(to_text(doc, kEditor).back(), '\n');
    EXPECT_EQ(to_text(parse("[]"), kEditor), "[]\n");
    EXPECT_EQ(to_text(parse("\"x\""), Layout{.indent = 3, .final_newline = true}), "\"x\"\n");
}

TEST(Layouts, RawUtf8WritesCharactersAsTheyAreAndEscapesWhatJsonNeeds) {
    // DEL and U+2028 raw as python writes them; control characters, quotation mark and
    // backslash escaped; a lone surrogate as its escape, where python could not encode it.
    const Value text = parse(R"("\u007f\u2028\ud83d\ude00\u0001\"\\\n\ud800x\udfff")");
    EXPECT_EQ(to_text(text, Layout{.ensure_ascii = false}),
              "\"\x7f\xe2\x80\xa8\xf0\x9f\x98\x80\\u0001\\\"\\\\\\n\\ud800x\\udfff\"");
    EXPECT_EQ(to_text(text), R"("\u007f\u2028\ud83d\ude00\u0001\"\\\n\ud800x\udfff")");
}

TEST(Layouts, DeepIndentationOfManySpacesIsWrittenWhole) {
    // 3 levels of 100 spaces: longer than any single piece the writer puts at once.
    const std::string text = to_text(parse(R"([[["x"]]])"), Layout{.indent = 100});
    const std::string pad(300, ' ');
    EXPECT_EQ(text, "[\n" + pad.substr(0, 100) + "[\n" + pad.substr(0, 200) + "[\n" + pad + "\"x\"\n" +
                        pad.substr(0, 200) + "]\n" + pad.substr(0, 100) + "]\n]");
}

TEST(Layouts, LongTextsInRawUtf8AreWrittenAlikeStreamedAndInMemory) {
    // Longer than the write buffer: the streamed writer takes its other path through them.
    std::string s;
    for (int i = 0; s.size() < (3u << 20); ++i) s += i % 2 ? "caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x99\x82\n" : "plain \"q\" ";
    const Value doc = Value::array({Value(s), Value::integer("12345678901234567890")});
    const std::string text = to_text(doc, kEditor);
    EXPECT_EQ(text.substr(0, 7), "[\n \"pla");
    EXPECT_TRUE(parse(text) == doc);
    EXPECT_NE(text.find("caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x99\x82\\n"), std::string::npos);
}

struct DetectCase {
    const char* name;
    std::string text;
    std::optional<Layout> layout;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }
std::string Named(const testing::TestParamInfo<DetectCase>& info) { return info.param.name; }

class Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Detection, RecognisesTheLayoutOrNone) {
    const DetectCase& c = GetParam();
    const std::optional<Layout> found = detect_layout(c.text);
    ASSERT_EQ(found.has_value(), c.layout.has_value());
    if (!found) return;
    EXPECT_EQ(found->indent, c.layout->indent);
    EXPECT_EQ(found->ensure_ascii, c.layout->ensure_ascii);
    EXPECT_EQ(found->final_newline, c.layout->final_newline);
    // A recognised layout writes the file back as it was.
    EXPECT_EQ(to_text(parse(c.text), *found), c.text);
}

const std::string kEditorFile = "{\n \"cells\": [\n  {\n   \"id\": \"caf\xc3\xa9\",\n   \"n\": [],\n   \"o\": {}\n  }\n ],\n \"x\": 1.5\n}\n";

INSTANTIATE_TEST_SUITE_P(Recognised, Detection, testing::Values(
    DetectCase{"EditorFile", kEditorFile, kEditor},
    DetectCase{"IndentedAsciiOnlyIsTakenAsRaw", "{\n  \"a\": [\n    1\n  ]\n}", Layout{.indent = 2, .ensure_ascii = false}},
    DetectCase{"IndentedEscaped", "{\n    \"a\": \"\\u00e9\"\n}\n", Layout{.indent = 4, .final_newline = true}},
    DetectCase{"IndentZero", "[\n1,\n\"\\ud83d\\ude00\"\n]", Layout{.indent = 0}},
    DetectCase{"OneLineAsciiOnlyIsTakenAsAscii", R"({"a": [1, 2], "b": {}})", kOneLine},
    DetectCase{"OneLineRaw", "{\"a\": \"\xc3\xa9\"}\n", Layout{.ensure_ascii = false, .final_newline = true}},
    DetectCase{"RawDelIsRaw", "{\"a\": \"\x7f\"}", Layout{.ensure_ascii = false}},
    DetectCase{"EscapedDelIsAscii", "{\n \"a\": \"\\u007f\"\n}", Layout{.indent = 1}},
    // A lone surrogate is an escape in both kinds, so it says nothing; an escaped backslash
    // followed by "u00e9" is no escape at all.
    DetectCase{"LoneSurrogateInRawFile", "{\n \"a\": \"\xc3\xa9\\ud800\"\n}", Layout{.indent = 1, .ensure_ascii = false}},
    DetectCase{"EscapedBackslashIsNoEscape", "[\n \"\xc3\xa9\",\n \"\\\\u00e9\"\n]", Layout{.indent = 1, .ensure_ascii = false}},
    DetectCase{"EmptyContainersOnly", "{}\n", Layout{.final_newline = true}},
    DetectCase{"Scalar", "\"x\"", kOneLine},
    DetectCase{"NestedEmptyContainersAtEveryDepth", "[\n [],\n {},\n [\n  {}\n ]\n]", Layout{.indent = 1, .ensure_ascii = false}}), Named);

INSTANTIATE_TEST_SUITE_P(Unrecognised, Detection, testing::Values(
    DetectCase{"Minified", R"({"a":1,"b":[1,2]})", std::nullopt},
    DetectCase{"TabIndented", "{\n\t\"a\": 1\n}", std::nullopt},
    DetectCase{"CarriageReturns", "{\r\n \"a\": 1\r\n}\r\n", std::nullopt},
    DetectCase{"TwoFinalLineFeeds", "{\n \"a\": 1\n}\n\n", std::nullopt},
    DetectCase{"LeadingSpace", " {\"a\": 1}", std::nullopt},
    DetectCase{"OneLineDeepInside", "{\n \"a\": [1, 2]\n}", std::nullopt},
    DetectCase{"UnevenIndentation", "{\n  \"a\": [\n    1,\n   2\n  ]\n}", std::nullopt},
    DetectCase{"SpaceBeforeComma", "[\n 1 ,\n 2\n]", std::nullopt},
    DetectCase{"ColonWithoutSpace", "{\n \"a\":1\n}", std::nullopt},
    DetectCase{"EmptyContainerSpread", "{\n \"a\": [\n ]\n}", std::nullopt},
    DetectCase{"RawAndEscaped", "{\n \"a\": \"\xc3\xa9\",\n \"b\": \"\\u00e9\"\n}", std::nullopt},
    DetectCase{"EscapedPairAndRaw", "[\"\\ud83d\\ude00\", \"\xc3\xa9\"]", std::nullopt}), Named);

TEST(Detection, TakesAnyBytes) {
    // Cut short, unbalanced, not UTF-8: whatever it says, it reads nothing beyond the text
    // (the fuzz target tries many more).
    const std::string inputs[] = {"\n", " ", "\xff\xfe", "{", "[\n", "\"", "\"\\", "\"\\u12", "}}}", "[\n ]]",
                                  std::string("{\0}", 3), "{\n \"a\": \"\\ud800\\u", ",\n"};
    for (const std::string& s : inputs) {
        const std::unique_ptr<char[]> exact(new char[s.size()]);
        std::copy(s.begin(), s.end(), exact.get());
        (void)detect_layout(std::string_view(exact.get(), s.size()));
    }
    EXPECT_FALSE(detect_layout("").has_value());
    EXPECT_FALSE(detect_layout("\xef\xbb\xbf{}").has_value());
}

}  // namespace

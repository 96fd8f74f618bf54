// The writer refuses a text that is not UTF-8 by the rule of value texts, in every layout,
// instead of writing other bytes. Such a text can only be made inside the JSON core, which
// this test reaches through olvexcommon_internal.
#include <gtest/gtest.h>

#include <string>

#include "json/node.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"

namespace {

using olvex::json::Layout;
using olvex::json::Value;
using olvex::json::detail::Access;

Value unchecked(const std::string& bytes) { return Access::string(bytes.data(), bytes.size()); }

TEST(Writer, RefusesTextsThatAreNotUtf8InEveryLayout) {
    const std::string bad[] = {
        "\xff", "a\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\xe2\x82", "\xed\xa0\xbd\xed\xb8\x80",
        std::string(40, 'x') + "\xfe" + std::string(40, 'y'),  // past the first sixteen bytes
        std::string(3 << 20, 'x') + "\xff",                      // longer than the write buffer
    };
    const Layout layouts[] = {Layout{}, Layout{.indent = 1, .ensure_ascii = false, .final_newline = true}};
    for (const std::string& bytes : bad) {
        for (const Layout& layout : layouts) {
            EXPECT_THROW(olvex::json::to_text(unchecked(bytes), layout), olvex::EncodingError) << bytes.size();
            Value doc = Value::object();
            doc.as_object().set("k", Value::array({unchecked(bytes)}));
            EXPECT_THROW(olvex::json::to_text(doc, layout), olvex::EncodingError) << bytes.size();
            Value keyed = Value::object();
            Access::members(keyed).set("k", 1);
            Access::members(keyed).begin()->key = Access::key(bytes.data(), bytes.size());
            EXPECT_THROW(olvex::json::to_text(keyed, layout), olvex::EncodingError) << bytes.size();
        }
    }
}

}  // namespace

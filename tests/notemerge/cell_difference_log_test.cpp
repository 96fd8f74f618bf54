// The change test writes each cell difference as one debug record once debug logging is on.
#include <gtest/gtest.h>

#include "olvex/json/reader.hpp"
#include "log.hpp"
#include "cell_changed.hpp"

namespace olvex {
namespace {

TEST(CellChangedLog, WritesOneDebugRecordPerCallOnlyWhenEnabled) {
    const json::Value older = json::parse(R"({"metadata": {"canvas": {"id": "c", "gone": 1}}, "source": ["a\n"]})");
    const json::Value newer = json::parse(R"({"metadata": {"canvas": {"id": "c"}}, "source": ["b\n"], "execution_count": 3})");

    testing::internal::CaptureStderr();
    _cell_changed(Cell(older), Cell(newer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    log::enable_debug();
    testing::internal::CaptureStderr();
    _cell_changed(Cell(older), Cell(newer));
    _cell_changed(Cell(older), Cell(older));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEBUG:root:{\"metadata\": {\"canvas\": {$delete: [\"gone\"]}}, \"source\": [\"b\\n\"]}\n"
              "DEBUG:root:{}\n");
}

}  // namespace
}  // namespace olvex

// The work folder's facts: the graphic files' names, and log.txt's line as descompressor writes it and conversor's
// page reads it back.
#include "workfolder/workfolder.h"

#include "store/format.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GraphicFileName, HasThreeDigitsWhateverTheNumber) {
    EXPECT_EQ(workfolder::graphicFileName(0), "grafico_000.bin");
    EXPECT_EQ(workfolder::graphicFileName(42), "grafico_042.bin");
    EXPECT_EQ(workfolder::graphicFileName(store::graphicCount - 1), "grafico_183.bin");
}

struct Written {
    const char* what;
    int graphic;
    workfolder::LoggedBlock block;
    const char* line;
};

class LogLineWritten : public testing::TestWithParam<Written> {};

// The line has its fixed widths, lowercase, and more digits where the value needs them; it reads back as written.
TEST_P(LogLineWritten, HasItsFormAndReadsBack) {
    const Written& c = GetParam();
    const std::string line = workfolder::logLine(c.graphic, c.block);
    EXPECT_EQ(line, c.line);
    const auto read = workfolder::readLogLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, c.graphic);
    EXPECT_EQ(read->second.address, c.block.address);
    EXPECT_EQ(read->second.compressedLength, c.block.compressedLength);
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogLineWritten,
    testing::Values(Written{"first graphic", 0, {0xC10000, 0x1234}, "grafico_000.bin c10000 1234\n"},
                    Written{"short values padded", 7, {0x12, 0xA}, "grafico_007.bin 000012 000a\n"},
                    Written{"length past four digits", 183, {0xFFFFFF, 0x12345}, "grafico_183.bin ffffff 12345\n"}),
    [](const testing::TestParamInfo<Written>& param) { return testing_support::caseName(param.param.what); });

// A line read from a log that an editor saved with Windows line ends keeps its CR; any other addition is no line of
// the log.
TEST(ReadLogLine, TakesAWindowsLineEndAndNothingElse) {
    EXPECT_TRUE(workfolder::readLogLine("grafico_001.bin c20000 0010\r"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.bin c20000 0010 x"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.bin c20000"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.png c20000 0010"));
    EXPECT_FALSE(workfolder::readLogLine(""));
    // What the scan alone would let through, and logLine never writes.
    EXPECT_FALSE(workfolder::readLogLine("grafico_1.bin c20000 0010"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.bin -1 10"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.bin 0xc2 0x10"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.binc20000 0010"));
    EXPECT_FALSE(workfolder::readLogLine("grafico_001.bin c20000 0010\r\r"));
}

// The log's blocks by graphic: lines of graphics outside the range, and lines of no such form, are passed over.
TEST(BlocksOfLog, GivesEachGraphicTheBlockOfItsLine) {
    const std::string log = workfolder::logLine(2, {0xC30000, 0x20}) + "texto qualquer\n" +
                            workfolder::logLine(0, {0xC10000, 0x10}) + workfolder::logLine(9, {0xC90000, 0x90});
    const auto blocks = workfolder::blocksOfLog(log, 3);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_TRUE(blocks[0]);
    EXPECT_EQ(blocks[0]->address, 0xC10000u);
    EXPECT_FALSE(blocks[1]);
    ASSERT_TRUE(blocks[2]);
    EXPECT_EQ(blocks[2]->compressedLength, 0x20u);
}

} // namespace

// plain_pack: packs the 184 graphic files of arquivos/ with the plain farthest-first scan, every window
// position tried for every item, and prints how many bytes the blocks take. The yardstick for compressor's
// whole run when it packs compactly.
#include "plain_scan.h"
#include "platform/platform.h"
#include "store/format.h"
#include "workfolder/workfolder.h"

#include <cstdio>
#include <vector>

int main() {
    std::size_t total = 0;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        std::vector<std::uint8_t> bytes;
        if (platform::readFileWhole(workfolder::graphicPath(graphic).c_str(), "rb", UINT64_MAX,
                                    platform::storageIn(bytes))
                .outcome != platform::WholeRead::Outcome::Read) {
            std::fprintf(stderr, "plain_pack: cannot read %s\n", workfolder::graphicPath(graphic).c_str());
            return 1;
        }
        total += plain::encodeBlock(bytes).size();
    }
    std::printf("%zu\n", total);
    return 0;
}

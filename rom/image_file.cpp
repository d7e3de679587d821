// Reading the image file whole, checked or not.
#include "rom/image_file.h"

#include <optional>

namespace rom {

ImageRead readImage(std::FILE* file, bool checked, const ImageStorage& storage) {
    bool badSize = false;
    const platform::WholeRead whole =
        platform::readWhole(file, largestImage, [&](std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
            if (checked && !holdsGraphics(size)) {
                badSize = true;
                return std::nullopt;
            }
            return storage(static_cast<std::uint32_t>(size));
        });
    if (badSize) {
        return {ImageRead::Outcome::BadSize, whole.size};
    }
    return {whole.outcome == platform::WholeRead::Outcome::Read ? ImageRead::Outcome::Read
                                                                : ImageRead::Outcome::Unreadable,
            whole.size};
}

} // namespace rom

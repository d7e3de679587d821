// conversor -previa: the preview page of all graphics.
#pragma once

#include "converter/command.h"

namespace page {

// Draws every graphic file that exists at 2 and 4 bpp on one page, with log.txt's figures, and puts the page and its
// folder of pictures in the place of the old ones; gives the exit code, 0 when the page was written.
int writePreview(const command::Command& command);

} // namespace page

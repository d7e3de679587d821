// conversor -png and -bin: the conversions between graphic files and PNG sheets.
#pragma once

#include "converter/command.h"

namespace convert {

// Converts every file that the command names (or, naming none, every graphic file of the folder with the mode's
// extension) and gives the exit code: 0 when all were converted, 1 otherwise, each failure said on standard
// output. A graphic file that a PNG would replace is replaced whole or left as it was.
int convertAll(const command::Command& command);

} // namespace convert

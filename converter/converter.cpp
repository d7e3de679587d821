// conversor's run: the banner, the command line, and the mode that it asks for.
#include "converter/converter.h"

#include "converter/command.h"
#include "converter/convert.h"
#include "converter/map.h"
#include "converter/page.h"
#include "converter/state.h"
#include "platform/run.h"

#include <optional>

int runConverter(int argc, const char* const argv[]) {
    platform::startProgram();
    platform::printLine("Conversor v" GFX_VERSION);
    const command::Parsed parsed = command::parse(argc, argv);
    if (!parsed.refusal.empty()) {
        platform::printText(parsed.refusal.c_str()); // text of ours, in the output's character set
        return 1;
    }
    if (!parsed.command) {
        command::printUsage();
        return 1;
    }
    const std::optional<command::Command>& command = parsed.command;
    if (command->mode == command::Mode::Preview) {
        return page::writePreview(*command);
    }
    if (command->mode == command::Mode::State) {
        return state::describe(command->state);
    }
    if (command->mode == command::Mode::Map) {
        return tilemap::writeMap(*command);
    }
    return convert::convertAll(*command);
}

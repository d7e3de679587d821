// The command line: options and their values, the image that a command line names, and the folder to run in.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The argument that follows the last one beginning with '-' and `letter` ("-i", but also "-input"), which is
// not itself scanned as an option; nullptr when no such argument has one after it.
const char* optionValue(int argc, const char* const argv[], char letter);

// The image that a command line names, and the folder to run in.
struct ImageArgument {
    std::string path;   // the image, as it is opened once the folder is entered
    std::string folder; // the folder to run in; empty for the current one
};
// A command line of two arguments, "-<letter>" (see optionValue) and the image path, run in the current folder; or
// one argument alone that is no option, as the system starts a program that a file was dropped on: that file, run
// in its own folder, so that what the run writes goes beside it. Nothing for any other command line.
std::optional<ImageArgument> imageArgument(int argc, const char* const argv[], char letter);

// Makes `folder` the current folder (nothing to do for an empty one); false when it cannot be entered.
bool enterFolder(const std::string& folder);

} // namespace platform

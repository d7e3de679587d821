// The system layer, all of it: the run and its console, files, replacement, folders, character sets, processors and
// the command line. Each job has its own header; this one gathers them for a program that uses most of them.
#pragma once

#include "platform/charset.h"
#include "platform/cmdline.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/processors.h"
#include "platform/replace.h"
#include "platform/run.h"

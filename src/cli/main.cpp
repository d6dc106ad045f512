// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Render.h"

// The process exits with RenderMain's result; argv still holds the program name.
int main(int argc, char** argv) { return fantaro::RenderMain(argc, argv); }

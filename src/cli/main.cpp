#include "cli/Render.h"

int main(int argc, char** argv) { return fantaro::RenderMain(argc, argv); }

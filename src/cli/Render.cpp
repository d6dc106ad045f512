#include "cli/Render.h"

namespace fantaro {

int RenderMain(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 2;
}

}  // namespace fantaro

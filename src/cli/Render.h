#pragma once

namespace fantaro {

// fantaro-render INPUT OUTPUT [STEP ...]; returns the process's exit status.
int RenderMain(int argc, char** argv);

}  // namespace fantaro

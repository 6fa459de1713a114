#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

void write_executable(FolderWriter&) {}

}  // namespace kvr::synth

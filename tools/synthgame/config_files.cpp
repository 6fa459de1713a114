/*
 * Builds four files in memory and hands each to the folder writer under its game-relative name
 * with backslashes.
 */
#include "tools/synthgame/config_files.h"

#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

void write_config_files(FolderWriter& out) {
    out.put("QV.vdd", make_qv_vdd());
    out.put("Data\\SoruBank.dat", make_sorubank());
    out.put("Data\\UserData.dat", make_userdata());
    out.put("bilgi.html", make_help_document());
}

}  // namespace kvr::synth

// Data\UserData.dat of the synthetic game folder: three stored drivers of our
// own, written by the engine's profile writer.
#include "gamedata/userdata.h"
#include "tools/synthgame/config_files.h"

namespace kvr::synth {

std::vector<std::uint8_t> make_userdata() {
    struct Driver {
        const char* name;
        const char* surname;
        int age;
        const char* city;
        int score;
        int unlocked;
        bool licence;
    };
    constexpr Driver kDrivers[] = {
        {"Ayşe", "Yıldırım", 34, "İzmir", 850, 3, true},
        {"Çağrı", "Öztürk", 19, "Şanlıurfa", 120, 1, false},
        {"Gülşen", "Kılıç", 52, "Muğla", 1460, 4, true},
    };
    std::vector<Profile> list;
    for (const Driver& d : kDrivers) {
        Profile p = new_profile(d.name, d.surname, d.age, d.city);
        save_profile(list, p, "", 0);
        p.set_score(d.score);
        p.set_unlocked(d.unlocked);
        p.record[kProfileLicenceFlag] = d.licence ? 1 : 0;
        save_profile(list, p, score_key(d.score), d.score);
    }
    return serialize_profiles(list);
}

}  // namespace kvr::synth

// Placeholder until the menus' profile save lands: merges the logged-in
// driver into the profiles and writes UserData.dat atomically.
#include "app/app.h"
#include "app/profile_store.h"

namespace kvr {

void App::save_profile() {
    if (profile) store_profile(profiles_path, profiles, *profile, profile->key(), session_total());
}

}  // namespace kvr

// Loading the vehicle models into the scene.
#include <system_error>

#include "gamedata/log.h"
#include "gamedata/smd.h"
#include "gamedata/text.h"
#include "scene/scene.h"
#include "scene/vehicle_types.h"
#include "sim/random.h"

namespace kvr {
namespace {

// In the order of CarModel::lights, since the index in this table is also the index of the lamp
// there.
constexpr std::array<const char*, 6> kLampFiles{"kirmizi_sag.3DS", "kirmizi_sol.3DS", "sari_sag.3DS",
                                                "sari_sol.3DS",    "beyaz_sag.3DS",   "beyaz_sol.3DS"};

// Each name is both the file name without its extension and the key in the driver map.
constexpr std::array<const char*, 12> kDriverAnimations{"surus",   "konus",   "sag_03",  "sag_06",
                                                        "sag_09",  "sag_12",  "sag_15",  "sola_03",
                                                        "sola_06", "sola_09", "sola_12", "sola_15"};

// The last entry of the folder named like `name` in any ASCII letter case.
// Throws when the folder cannot be listed.
std::optional<std::string> entry_named(const std::filesystem::path& dir, const std::string& name) {
    const std::string want = to_lower_ascii(name);
    std::optional<std::string> found;
    std::error_code ec;
    // The error_code forms do not throw; a failure while opening or stepping ends the loop and is
    // turned into an exception below.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (to_lower_ascii(entry) == want)
            found = entry;
    }
    if (ec)
        throw std::runtime_error("cannot list " + dir.string() + ": " + ec.message());
    return found;
}

}  // namespace

// Works in three independent stages: wheels, vehicle types, driver. Failures are caught inside
// each, so one bad model does not keep the others from loading.
void Scene::load_cars(std::mt19937& rng) {
    glm::mat4 wheel_matrix = model_axes(0.01f);
    // Column 3 of a glm matrix is the translation: the wheel is moved 0.2275 along x after
    // scaling.
    wheel_matrix[3] = glm::vec4(0.2275f, 0.0f, 0.0f, 1.0f);
    for (int n = 1; n <= 6; ++n) {
        const std::string file = "Arabalar\\Teker\\Teker" + std::to_string(n) + ".3ds";
        // Testing first keeps a missing file silent; the warning below is for one that exists but
        // cannot be loaded.
        if (!fs.find(file))
            continue;
        try {
            wheels[static_cast<std::size_t>(n - 1)] = load_mesh(file, wheel_matrix, {"Arabalar\\Teker"});
        } catch (const std::exception& e) {
            log_warn("wheel {}: {}", file, e.what());
        }
    }

    for (std::size_t i = 0; i < kVehicleTypes.size(); ++i) {
        const VehicleType& type = kVehicleTypes[i];
        CarModel& car = cars[i];
        const auto dir = fs.find("Arabalar\\" + std::string(type.folder));
        if (!dir)
            continue;
        // A file where the folder is expected skips this type only.
        std::error_code ec;
        if (!std::filesystem::is_directory(*dir, ec)) {
            log_warn("car {}: {} is not a folder", type.folder, dir->string());
            continue;
        }
        // The folder's name as found on disk gives the name of the body file, which is the folder
        // name plus ".smd".
        const std::string d = dir->filename().string();
        const std::string p = "Arabalar\\" + d;
        std::optional<std::string> body_file;
        try {
            body_file = entry_named(*dir, d + ".smd");
        } catch (const std::exception& e) {
            log_warn("car {}: {}", type.folder, e.what());
            continue;
        }
        if (!body_file)
            continue;
        car.scale = i == 14 ? 0.008f : 0.007f;
        car.body_y = vehicle_number(vdd, type, "BodyPosY", -0.5f);
        // The wheel's drawn size follows the physics radius: a radius the
        // physics refuses is refused here as well.
        car.wheel_scale = vehicle_number(vdd, type, "Radius", 0.25f, true) * 0.025f;
        // One number is drawn for each type that has a body file, so with the same seed the later
        // draws depend on which vehicle folders are present.
        car.wheel = uniform_int(rng, 0, 5);
        const std::array<std::pair<glm::vec3*, const char*>, 4> lamps{
            {{&car.kfar, "kfar"}, {&car.k1far, "k1far"}, {&car.sfar, "sfar"}, {&car.s1far, "s1far"}}};
        for (const auto& [place, key] : lamps) {
            // The axis letter is added to the key, so "kfar" reads kfarx, kfary and kfarz; each
            // missing one defaults to 0.1.
            const std::string k = key;
            *place = {vehicle_number(vdd, type, k + "x", 0.1f), vehicle_number(vdd, type, k + "y", 0.1f),
                      vehicle_number(vdd, type, k + "z", 0.1f)};
        }
        // The order is the priority: a picture in Kaliteli wins over one of the same name in the
        // type's own folder, and the shared folders come last.
        const std::vector<std::string> texture_dirs{p + "\\Kaliteli",  p,          "Arabalar\\Teker",
                                                    "Arabalar\\Sinyaller", "Arabalar\\Logo\\K",
                                                    "Arabalar",        "Bolumler\\Diger"};
        try {
            car.body = load_mesh(p + "\\" + *body_file, model_axes(car.scale), texture_dirs);
            for (std::size_t k = 0; k < kLampFiles.size(); ++k) {
                const std::string lamp_file = p + "\\" + kLampFiles[k];
                // A lamp without a file stays nullopt, which differs from a lamp that fails to
                // load: that one ends the loading of this type.
                if (fs.find(lamp_file))
                    car.lights[k] = load_mesh(lamp_file, model_axes(car.scale), {"Arabalar\\Sinyaller", "Arabalar"});
            }
            // Set once the body and all lamps present are in. If a lamp throws, the flag stays
            // false, while the body already uploaded stays in the slot for the destructor to
            // release. A bad stop sign comes later and leaves the type loaded.
            car.loaded = true;
            if (i == 13 && fs.find(p + "\\Dur.3DS"))
                bus_stop_sign = load_mesh(p + "\\Dur.3DS", model_axes(0.01f), {p});
        } catch (const std::exception& e) {
            log_warn("car {}: {}", type.folder, e.what());
        }
    }

    const std::string anim_dir = "Bolumler\\Diger\\Anim";
    if (!fs.find(anim_dir + "\\ref.smd"))
        return;
    try {
        // The reference supplies the mesh that every animation poses, so without it no driver is
        // loaded.
        const SmdModel reference = parse_smd(read_text(fs.need(anim_dir + "\\ref.smd")));
        const std::vector<std::string> dirs{anim_dir, "Arabalar"};
        for (const char* name : kDriverAnimations) {
            const auto path = fs.find(anim_dir + "\\" + name + ".smd");
            if (!path)
                continue;
            // All animations share one try block: a bad file ends the loop, and those stored
            // before it remain.
            const SmdModel animation = parse_smd(read_text(*path));
            std::vector<Mesh> frames;
            // At least one pose is made even if the animation lists no frames, so the upload does
            // not get an empty list.
            const std::size_t count = std::max<std::size_t>(animation.frames.size(), 1);
            for (std::size_t f = 0; f < count; ++f)
                frames.push_back(smd_pose(reference, animation, f));
            // The upload comes before the map is touched, so if it throws, an existing entry of
            // that name is kept.
            GpuMesh mesh = renderer.upload_frames(
                frames, model_axes(0.01f), [this, &dirs](const std::string& texture) { return resolve(texture, dirs); });
            // Replacing an entry releases the one it replaces.
            auto [it, fresh] = driver.try_emplace(name);
            if (!fresh && it->second.id != 0)
                renderer.destroy(it->second);
            it->second = std::move(mesh);
        }
    } catch (const std::exception& e) {
        log_warn("driver: {}", e.what());
    }
}

}  // namespace kvr

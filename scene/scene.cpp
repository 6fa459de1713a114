/*
 * Sets up the meshes and sky textures that do not depend on a map, turns game-relative names into
 * parsed models and texture files, and releases the scene's meshes at the end. A model goes
 * through load_mesh: read_mesh finds and parses the file and adds its folder to a search list,
 * then the renderer asks resolve for the textures while it uploads. The vehicle, pedestrian and
 * map loaders fill the remaining mesh members after construction, so the destructor has to cope
 * with slots that were not filled.
 */
#include "scene/scene.h"

#include "gamedata/smd.h"
#include "gamedata/tds.h"
#include "gamedata/text.h"
#include "scene/fixed_meshes.h"
#include "scene/vehicle_types.h"

namespace kvr {
namespace {

// The picture files of the sky box, in the order +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<const char*, 6> kSkyFaces{"dogu", "bati", "ust", "alt", "guney", "kuzey"};

// Where a model missing at its own place is looked for, in order.
constexpr std::array<const char*, 2> kModelFallbacks{"Bolumler\\IlkHarita\\", "Bolumler\\Diger\\"};

std::optional<std::filesystem::path> no_texture(const std::string&) { return std::nullopt; }

// An id of 0 marks a mesh with nothing uploaded, so a slot that was never filled can be passed
// here.
void release(Renderer& renderer, GpuMesh& mesh) {
    if (mesh.id != 0)
        renderer.destroy(mesh);
}

}  // namespace

Scene::Scene(Renderer& renderer, const GameFs& fs, const VddNode& vdd) : renderer(renderer), fs(fs), vdd(vdd) {
    const glm::mat4 identity(1.0f);
    // A failure below would leave the meshes made so far unreleased: release
    // them before passing the exception on, as the destructor does not run.
    try {
        plate = renderer.upload(plate_mesh(), identity, no_texture);
        box_grey = renderer.upload(box_mesh("", {0.55f, 0.55f, 0.58f}), identity, no_texture);
        box_brown = renderer.upload(box_mesh("", {0.35f, 0.3f, 0.2f}), identity, no_texture);
        box_red = renderer.upload(box_mesh("", {1.0f, 0.0f, 0.0f}), identity, no_texture);
        box_white = renderer.upload(box_mesh("", {1.0f, 1.0f, 1.0f}), identity, no_texture);
        lamp = load_mesh("Bolumler\\Diger\\lamba.3ds", identity, {"Bolumler\\Diger"});
    } catch (...) {
        // The lamp is not listed because its load is the last step of the try block: if that
        // throws, the lamp is still empty. An upload added after it would need the lamp here too.
        for (GpuMesh* m : {&plate, &box_grey, &box_brown, &box_red, &box_white})
            release(renderer, *m);
        throw;
    }
    for (std::size_t i = 0; i < kSkyFaces.size(); ++i) {
        // A missing picture leaves its face null and does not stop the scene from being built.
        if (auto path = fs.find(std::string("Bolumler\\Diger\\GokYuzu\\") + kSkyFaces[i] + ".jpg"))
            sky[i] = renderer.texture(*path);
    }
}

Scene::~Scene() {
    for (GpuMesh& m : people)
        release(renderer, m);
    for (auto& [name, m] : driver)
        release(renderer, m);
    for (SceneryItem& item : scenery)
        release(renderer, item.mesh);
    for (GpuMesh& m : wheels)
        release(renderer, m);
    // These single meshes are listed by hand, so a new GpuMesh member must be added here to be
    // released.
    for (GpuMesh* m : {&lamp, &plate, &box_grey, &box_brown, &box_red, &box_white, &billboard_stand,
                       &billboard_panel, &train, &crossing_arm, &crossing_post, &bus_stop_sign})
        release(renderer, *m);
    for (CarModel& car : cars) {
        release(renderer, car.body);
        for (auto& light : car.lights)
            if (light)
                release(renderer, *light);
    }
}

std::optional<std::filesystem::path> Scene::resolve(const std::string& name,
                                                    const std::vector<std::string>& dirs) const {
    // GameFs::find refuses a ".." that climbs above the game folder, so a
    // name such as "..\..\x.bmp" never leads outside it.
    for (const std::string& d : dirs) {
        if (auto path = fs.find(d + "\\" + name))
            return path;
    }
    return std::nullopt;
}

Mesh Scene::read_mesh(const std::string& name_in, std::vector<std::string>* dirs) const {
    std::string name = name_in;
    // Leading separators are dropped, so "\lamba.3ds" becomes "lamba.3ds"; a name made up of
    // separators alone becomes empty.
    const std::size_t start = name.find_first_not_of("\\/");
    name.erase(0, start == std::string::npos ? name.size() : start);
    if (!fs.find(name)) {
        for (const char* prefix : kModelFallbacks) {
            if (fs.find(prefix + name)) {
                // The name itself is replaced, so that the folder reported below is the one the
                // model was really found in. If no fallback matches, the name stays and fs.need
                // reports it.
                name = prefix + name;
                break;
            }
        }
    }
    const std::filesystem::path path = fs.need(name);
    if (dirs) {
        const std::size_t sep = name.find_last_of("\\/");
        if (sep != std::string::npos)
            dirs->push_back(name.substr(0, sep));
    }
    // Any extension other than .smd is read as 3DS.
    if (to_lower_ascii(path.extension().string()) == ".smd")
        return parse_smd(read_text(path)).mesh;
    return load_3ds(read_file(path));
}

GpuMesh Scene::load_mesh(const std::string& name, const glm::mat4& model, const std::vector<std::string>& dirs) {
    // A copy, since read_mesh appends the model's folder and the caller's list must stay as it
    // was. Being appended, that folder is searched last.
    std::vector<std::string> list = dirs;
    const Mesh mesh = read_mesh(name, &list);
    return renderer.upload(mesh, model, [this, &list](const std::string& texture) { return resolve(texture, list); });
}

// The kvr:: prefix is needed: without it the name would mean this member, which takes no argument.
std::vector<CarParams> Scene::car_params() const { return kvr::car_params(vdd); }

std::vector<glm::vec3> Scene::car_colors(std::mt19937& rng) const { return kvr::car_colors(vdd, rng); }

std::array<std::vector<glm::vec3>, 3> Scene::people_colors() const { return kvr::people_colors(vdd); }

}  // namespace kvr

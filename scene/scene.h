// kvr::Scene, the 3-D world of one drive: the fixed utility meshes, the
// models of the vehicles, pedestrians and scenery, the textures of the sky
// and the signs, and the camera. The scene owns every mesh it uploads and
// releases each through the renderer when it is destroyed; textures belong
// to the renderer's cache. Model and texture names are game-relative
// (backslashes, any letter case) and looked up only inside the game folder.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "gamedata/fs.h"
#include "gamedata/mapdata.h"
#include "gamedata/mesh.h"
#include "gamedata/vdd.h"
#include "render/renderer.h"
#include "scene/camera.h"
#include "scene/pick.h"
#include "sim/vehicle.h"

namespace kvr {

class Sim;
struct Car;

class Scene {
public:
    struct SceneryItem {
        GpuMesh mesh;
        glm::mat4 model{1.0f};
    };

    // One roadside billboard: where its frame and picture panel stand, which
    // advertisement picture it shows and how far that picture has scrolled.
    struct Billboard {
        glm::mat4 stand{1.0f};
        glm::mat4 panel{1.0f};
        int ad = 0;          // 0..2
        float phase = 0.0f;  // scroll position in turns, 0 <= phase < 1
        float pause = 0.0f;  // seconds the picture still stands still
    };

    // The render data of one vehicle type.
    struct CarModel {
        GpuMesh body;
        // Lamps: red right, red left, yellow right, yellow left, white right,
        // white left.
        std::array<std::optional<GpuMesh>, 6> lights;
        glm::vec3 kfar{0.0f};   // place of the red right lamp
        glm::vec3 k1far{0.0f};  // place of the red left lamp
        glm::vec3 sfar{0.0f};   // place of the yellow and white right lamps
        glm::vec3 s1far{0.0f};  // place of the yellow and white left lamps
        float body_y = -0.5f;
        float scale = 0.007f;
        float wheel_scale = 0.0065f;
        int wheel = 0;  // which of the six wheel models, 0..5
        bool loaded = false;
    };

    // Builds the fixed meshes and the sky. Throws what load_mesh throws for
    // the traffic-light lamp model.
    Scene(Renderer& renderer, const GameFs& fs, const VddNode& vdd);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The first of `dirs` that holds the texture `name`, as a real path.
    std::optional<std::filesystem::path> resolve(const std::string& name,
                                                 const std::vector<std::string>& dirs) const;
    // Reads a 3DS or SMD model (by its extension, any letter case). A name
    // missing at its place is also tried under "Bolumler\IlkHarita" and
    // "Bolumler\Diger". When `dirs` is given, the folder the model was found
    // in is appended to it. Throws when the model is missing or bad.
    Mesh read_mesh(const std::string& name, std::vector<std::string>* dirs) const;
    // read_mesh and upload, with textures looked up in `dirs` and then in
    // the model's own folder.
    GpuMesh load_mesh(const std::string& name, const glm::mat4& model, const std::vector<std::string>& dirs);

    // Vehicle sizes and wheel places, paint colours and clothing colours from
    // QV.vdd (see scene/vehicle_types.h).
    std::vector<CarParams> car_params() const;
    std::vector<glm::vec3> car_colors(std::mt19937& rng) const;
    std::array<std::vector<glm::vec3>, 3> people_colors() const;
    // Loads the wheel models, each vehicle type's body and lamps, the school
    // bus's stop sign and the cockpit driver's animations. A missing model
    // is skipped; a bad one is a warning and its type or part is skipped.
    void load_cars(std::mt19937& rng);
    // Loads the fifteen pedestrian models, each scaled to 1.75 m, standing on
    // height 0 and posed once per frame of its group's walk; the clothes of
    // the group are marked tintable.
    void load_people();
    // Loads what the map places: scenery models, sign pictures, billboards,
    // and on the level-crossing map the train and the crossing gate. `rng`
    // chooses the billboard pictures.
    void load_map(const MapData& map, std::mt19937& rng);
    // The cached picture of sign number n; null when the game has none.
    const Texture* sign_texture(int n);

    // Places the camera for the player's car of `sim` in the current mode;
    // `dt` does not enter the computation.
    void update_camera(Sim& sim, double dt);
    // The same from the car's pose alone. A non-finite pose or a view that
    // cannot be formed keeps the last good eye, target and view.
    void aim_camera(const CameraCar& car);
    // Steps to the next or previous mode of the player's camera cycle.
    void cycle_camera(bool forward);
    glm::mat4 proj(int width, int height) const;
    // The model matrix of the car's body mesh.
    glm::mat4 body_matrix(const Sim& sim, const Car& car) const;
    using Pick = kvr::Pick;
    // The sign, other vehicle or pedestrian under the screen point (x, y) of
    // a width x height screen, seen through the current view.
    Pick pick(Sim& sim, float x, float y, int width, int height) const;
    // Advances the scene clock and the billboard pictures by `dt` seconds.
    void update(double dt);
    // Draws the world of one frame into a viewport of width x height pixels:
    // the view state, the sky, then the scenery, lights, signs (with a
    // marker over `marked_sign`), billboards, litter, pedestrians, train,
    // crossing gates and vehicles. `talking` animates the cockpit driver.
    void draw(Sim& sim, int width, int height, std::optional<int> marked_sign, bool talking);

    Renderer& renderer;
    const GameFs& fs;
    const VddNode& vdd;
    const MapData* map = nullptr;
    std::vector<SceneryItem> scenery;
    GpuMesh lamp;
    GpuMesh plate;
    GpuMesh box_grey;
    GpuMesh box_brown;
    GpuMesh box_red;
    GpuMesh box_white;
    GpuMesh billboard_stand;
    GpuMesh billboard_panel;
    GpuMesh train;
    GpuMesh crossing_arm;
    GpuMesh crossing_post;
    GpuMesh bus_stop_sign;
    std::array<GpuMesh, 6> wheels;
    std::vector<Billboard> billboards;
    std::array<const Texture*, 3> ads{};
    std::array<CarModel, 16> cars;
    std::array<GpuMesh, 15> people;
    std::map<std::string, GpuMesh> driver;
    std::array<const Texture*, 6> sky{};  // +X, -X, +Y, -Y, +Z, -Z
    std::map<int, const Texture*> signs;  // null = the game has no such picture
    int camera_mode = 1;
    glm::vec3 eye{0.0f, 5.0f, -10.0f};
    glm::vec3 target{0.0f};
    glm::vec3 chase{0.0f};
    bool chase_valid = false;
    glm::mat4 view{1.0f};
    double time = 0.0;
    // Draw calls whose mesh lies wholly outside the view volume are left out
    // (the renderer still hears of them through draw_outside_view); the
    // tests switch it off to compare pictures and draw lists.
    bool cull = true;

private:
    // One draw call; a mesh with nothing uploaded or a model matrix that is
    // not finite is left out, and so is one outside the view while `cull`
    // is on.
    void submit(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts);
    // The last pass of draw: every vehicle of the simulation.
    void draw_vehicles(Sim& sim, bool talking);

    // Projection x view of the frame being drawn, for the view-volume test.
    glm::mat4 frame_view_proj{1.0f};
};

}  // namespace kvr

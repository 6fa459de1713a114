// Loading the pedestrian models into the scene.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gamedata/log.h"
#include "gamedata/smd.h"
#include "scene/scene.h"

namespace kvr {
namespace {

constexpr float kBodyHeight = 1.75f;

// File-name prefix and clothing texture of each model group (kind / 5).
constexpr std::array<const char*, 3> kPrefix{"a", "k", "ak"};
constexpr std::array<const char*, 3> kCloth{"ceket.jpg", "gomlek.jpg", "kazak.jpg"};

// Returns nothing for a missing file and, after a warning, for a bad one. The caller then shows
// the model in its still pose, so pedestrians do not depend on the walk files.
std::optional<SmdModel> walk_animation(const GameFs& fs, const char* file) {
    const auto path = fs.find(file);
    if (!path)
        return std::nullopt;
    try {
        return parse_smd(read_text(*path));
    } catch (const std::exception& e) {
        log_warn("walk animation: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace

void Scene::load_people() {
    // Slot 0 walks groups 0 and 2, slot 1 group 1.
    const std::array<std::optional<SmdModel>, 2> walks{walk_animation(fs, "Insanlar\\yuru.smd"),
                                                        walk_animation(fs, "Insanlar\\yuruk.smd")};
    const std::vector<std::string> dirs{"Insanlar", "Arabalar"};
    for (std::size_t i = 0; i < people.size(); ++i) {
        // Five models make a group: slot 7 is group 1, number 3, so its file is "k3.smd".
        const std::size_t group = i / 5;
        const std::string file = std::string("Insanlar\\") + kPrefix[group] + std::to_string(i % 5 + 1) + ".smd";
        if (!fs.find(file))
            continue;
        try {
            const SmdModel model = parse_smd(read_text(fs.need(file)));
            float lowest = std::numeric_limits<float>::max();
            float highest = std::numeric_limits<float>::lowest();
            for (const MeshObject& obj : model.mesh.objects)
                for (const glm::vec3& p : obj.positions) {
                    // The model's z is its height here, before the matrix below turns it upright.
                    lowest = std::min(lowest, p.z);
                    highest = std::max(highest, p.z);
                }
            // A model 70 units tall gets 1.75 / 70 = 0.025. A flat or empty one has no usable
            // height and gets 0.01.
            float u = highest > lowest ? kBodyHeight / (highest - lowest) : 0.01f;
            // Extreme coordinates can make the scale infinite or zero; the negated comparison also
            // catches NaN.
            if (!std::isfinite(u) || !(u > 0.0f))
                u = 0.01f;
            // Brings the lowest point to height 0: at scale 0.025, a lowest z of -10 gives a lift
            // of 0.25.
            const float lift = highest >= lowest ? -lowest * u : 0.0f;
            glm::mat4 m(0.0f);
            // The indices are column, then row: model (x, y, z) becomes (u*x, u*z + lift, -u*y),
            // which turns z-up into y-up without mirroring.
            m[0][0] = u;
            m[1][2] = -u;
            m[2][1] = u;
            m[3] = glm::vec4(0.0f, lift, 0.0f, 1.0f);

            const std::optional<SmdModel>& walk = walks[group == 1 ? 1 : 0];
            std::vector<Mesh> frames;
            if (walk && !walk->frames.empty()) {
                for (std::size_t f = 0; f < walk->frames.size(); ++f)
                    frames.push_back(smd_pose(model, *walk, f));
            } else {
                frames.push_back(model.mesh);
            }
            GpuMesh mesh = renderer.upload_frames(
                frames, m, [this, &dirs](const std::string& texture) { return resolve(texture, dirs); });
            for (GpuMesh::Draw& d : mesh.draws)
                if (d.name == kCloth[group])
                    d.tint = true;
            // Stored last, so a model that fails earlier leaves its slot unchanged.
            people[i] = std::move(mesh);
        } catch (const std::exception& e) {
            log_warn("pedestrian {}: {}", file, e.what());
        }
    }
}

}  // namespace kvr

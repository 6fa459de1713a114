// Loading what a map places into the scene.
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <map>
#include <stdexcept>

#include "gamedata/log.h"
#include "gamedata/smd.h"
#include "gamedata/text.h"
#include "scene/fixed_meshes.h"
#include "scene/scene.h"
#include "sim/random.h"

namespace kvr {
namespace {

// The advertisement pictures, two advertisements stacked in each.
constexpr std::array<const char*, 3> kAds{"Bolumler\\Diger\\01_02.jpg", "Bolumler\\Diger\\03_04.jpg",
                                          "Bolumler\\Diger\\05_06.jpg"};

// The map with the level crossing.
constexpr int kCrossingMap = 3;

std::optional<std::filesystem::path> no_texture(const std::string&) { return std::nullopt; }

// A scenery model as read for the first of its placements: the maps place
// the same models many times, and each placement is baked into an upload of
// its own from the one reading, with the texture files found once.
struct ReadModel {
    Mesh mesh;
    std::vector<std::string> dirs;  // the scenery folders, then the model's own
    std::string error;              // why it could not be read; empty when it was
    std::map<std::string, std::optional<std::filesystem::path>> textures;
};

}  // namespace

void Scene::load_map(const MapData& loaded, std::mt19937& rng) {
    map = &loaded;
    const glm::mat4 axes = model_axes(0.01f);

    std::vector<std::string> dirs;
    if (to_lower_ascii(vdd.text("Logo", "True")) != "false")
        dirs.push_back("Bolumler\\maps\\Logo");
    for (const std::string& d : {std::string("Bolumler\\maps"), std::string("Bolumler\\Diger"), loaded.sehir_dir,
                                 std::string("Bolumler\\Diger\\TIsaret"), std::string("Insanlar"),
                                 std::string("Arabalar")})
        dirs.push_back(d);

    std::map<std::string, ReadModel> read;
    for (const MapMesh& mm : loaded.meshes) {
        if (mm.relative_to || mm.cls != "TGLFreeForm" || to_lower_ascii(mm.file).find("dingding") != std::string::npos)
            continue;
        try {
            glm::mat4 m(1.0f);
            m[0] = glm::vec4(mm.x_axis, 0.0f);
            m[1] = glm::vec4(mm.y_axis, 0.0f);
            m[2] = glm::vec4(mm.z_axis, 0.0f);
            m[3] = glm::vec4(mm.origin, 1.0f);
            // As load_mesh, but the model is read, and its textures found,
            // once for all its placements; a model that cannot be read fails
            // each of them with the same message.
            auto [it, fresh] = read.try_emplace(mm.file);
            ReadModel& model = it->second;
            if (fresh) {
                model.dirs = dirs;
                try {
                    model.mesh = read_mesh(mm.file, &model.dirs);
                } catch (const std::exception& e) {
                    model.error = e.what();
                }
            }
            if (!model.error.empty())
                throw std::runtime_error(model.error);
            const auto resolver = [this, &model](const std::string& texture) {
                auto [found, first] = model.textures.try_emplace(texture);
                if (first)
                    found->second = resolve(texture, model.dirs);
                return found->second;
            };
            scenery.push_back({renderer.upload(model.mesh, m, resolver), glm::mat4(1.0f)});
        } catch (const std::exception& e) {
            log_warn("scenery {}: {}", mm.file, e.what());
        }
    }

    for (const MapSign& s : loaded.signs)
        sign_texture(s.tex);

    if (!loaded.billboards.empty()) {
        try {
            billboard_stand = load_mesh("Bolumler\\Diger\\billboard.smd", axes, {"Bolumler\\Diger"});
        } catch (const std::exception& e) {
            log_warn("billboard: {}", e.what());
        }
        // The panel shows its picture per draw; it is uploaded untextured.
        billboard_panel = renderer.upload(plate_mesh(), glm::mat4(1.0f), no_texture);
        for (std::size_t i = 0; i < kAds.size(); ++i)
            if (auto path = fs.find(kAds[i]))
                ads[i] = renderer.texture(*path);
        for (const MapBillboard& mb : loaded.billboards) {
            const glm::mat4 b = basis({mb.pos.x, mb.pos.y - 2.5f, mb.pos.z}, mb.facing);
            Billboard bb;
            bb.stand = glm::translate(b, glm::vec3(-1.13f, 0.0f, 0.0f));
            bb.panel = glm::scale(glm::translate(b, glm::vec3(0.0f, 3.88f, 0.16f)), glm::vec3(4.88f, 3.07f, 1.0f));
            bb.ad = uniform_int(rng, 0, 2);
            billboards.push_back(bb);
        }
    }

    if (loaded.index != kCrossingMap)
        return;
    try {
        const SmdModel model = parse_smd(read_text(fs.need("Arabalar\\tren.smd")));
        glm::vec3 lo(std::numeric_limits<float>::max());
        glm::vec3 hi(std::numeric_limits<float>::lowest());
        for (const MeshObject& obj : model.mesh.objects)
            for (const glm::vec3& p : obj.positions) {
                const glm::vec3 q(axes * glm::vec4(p, 1.0f));
                lo = glm::min(lo, q);
                hi = glm::max(hi, q);
            }
        // A model without vertices stays where it is.
        if (hi.x < lo.x)
            lo = hi = glm::vec3(0.0f);
        const glm::mat4 place =
            glm::translate(glm::mat4(1.0f), glm::vec3(-(hi.x + lo.x) / 2, -1.15f - lo.y, -(hi.z + lo.z) / 2));
        const std::vector<std::string> train_dirs{"Arabalar", "Bolumler\\maps"};
        train = renderer.upload(model.mesh, place * axes,
                                [this, &train_dirs](const std::string& t) { return resolve(t, train_dirs); });
        crossing_arm = load_mesh("Bolumler\\Diger\\DingDing.3ds", axes, {"Bolumler\\Diger"});
        crossing_post = load_mesh("Bolumler\\Diger\\DingDing2.3ds", axes, {"Bolumler\\Diger\\TIsaret", "Bolumler\\Diger"});
    } catch (const std::exception& e) {
        log_warn("train/level crossing: {}", e.what());
    }
}

const Texture* Scene::sign_texture(int n) {
    if (auto it = signs.find(n); it != signs.end())
        return it->second;
    const Texture* t = nullptr;
    if (auto path = fs.find("Bolumler\\Diger\\TIsaret\\Levha" + std::to_string(n) + ".jpg"))
        t = renderer.texture(*path);
    signs.emplace(n, t);
    return t;
}

}  // namespace kvr

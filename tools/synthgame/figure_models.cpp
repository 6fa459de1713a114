// Figures: the driver seen from the cockpit with his twelve animations, and
// the fifteen pedestrians with their two walk animations. Each figure is one
// SMD skeleton; every solid follows one bone.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "tools/synthgame/model_groups.h"

namespace kvr::synth {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// A skeleton's bones with their rest offsets from the parent.
struct Skeleton {
    std::vector<SmdBone> bones;
    std::vector<SmdBonePose> rest;
};

// An animation of `frames` frames whose poses `pose_at` gives per frame,
// starting from the rest pose.
template <typename PoseAt>
std::string animation(const Skeleton& s, int frames, PoseAt&& pose_at) {
    SmdFile f;
    f.bones = s.bones;
    for (int i = 0; i < frames; ++i) {
        std::vector<SmdBonePose> poses = s.rest;
        pose_at(i, poses);
        f.frames.push_back(std::move(poses));
    }
    return write_smd(f);
}

std::string model(const Skeleton& s, const Shapes& shapes) {
    SmdFile f;
    f.bones = s.bones;
    f.frames = {s.rest};
    f.triangles = smd_triangles(shapes.triangles());
    return write_smd(f);
}

// The driver, seated at the origin facing -y: hips, torso, head, arms.
enum DriverBone { kHips, kTorso, kHead, kRightArm, kLeftArm };

const Skeleton& driver_skeleton() {
    static const Skeleton s = {
        {{kHips, "kalca", -1}, {kTorso, "govde", kHips}, {kHead, "bas", kTorso},
         {kRightArm, "sag_kol", kTorso}, {kLeftArm, "sol_kol", kTorso}},
        {{{0, 0, 0}, {}}, {{0, 0, 5}, {}}, {{0, 0, 55}, {}}, {{-20, 0, 45}, {}}, {{20, 0, 45}, {}}},
    };
    return s;
}

void write_driver(FolderWriter& out) {
    const Skeleton& skeleton = driver_skeleton();
    Shapes s;
    s.bone = kHips;
    s.material = "pantolon.bmp";
    s.box({-16, -40, -10}, {16, 5, 5});
    s.box({-16, -48, -50}, {16, -36, -10});
    s.bone = kTorso;
    s.material = "gomlek.bmp";
    s.box({-18, -10, 5}, {18, 10, 55});
    s.bone = kHead;
    s.material = "ten.bmp";
    s.sphere({0, -2, 70}, glm::vec3(10, 11, 12));
    s.material = "sac.bmp";
    s.sphere({0, 2, 75}, glm::vec3(10.5f, 10, 8));
    for (const auto& [bone, x] : {std::pair{kRightArm, -20.0f}, std::pair{kLeftArm, 20.0f}}) {
        s.bone = bone;
        s.material = "gomlek.bmp";
        s.box({x - 4, -38, 38}, {x + 4, 2, 48});
        s.material = "ten.bmp";
        s.sphere({x * 0.8f, -42, 40}, glm::vec3(4.5f));
    }
    out.put("Bolumler\\Diger\\Anim\\ref.smd", model(skeleton, s));

    // Steering: lean and look towards the turn, more for a larger number;
    // talking: the head nods and turns; driving: a slight sway.
    const auto steer = [&](const char* name, float amount) {
        out.put(fmt::format("Bolumler\\Diger\\Anim\\{}.smd", name),
                animation(skeleton, 8, [&](int i, std::vector<SmdBonePose>& p) {
                    const float sway = 0.02f * std::sin(kTau * static_cast<float>(i) / 8.0f);
                    p[kTorso].rot.y = -0.25f * amount + sway;
                    p[kHead].rot.z = -0.5f * amount;
                    p[kRightArm].rot.x = 0.3f * amount;
                    p[kLeftArm].rot.x = -0.3f * amount;
                }));
    };
    steer("surus", 0.0f);
    for (const int n : {3, 6, 9, 12, 15}) {
        steer(fmt::format("sag_{:02}", n).c_str(), static_cast<float>(n) / 15.0f);
        steer(fmt::format("sola_{:02}", n).c_str(), -static_cast<float>(n) / 15.0f);
    }
    out.put("Bolumler\\Diger\\Anim\\konus.smd", animation(skeleton, 16, [](int i, std::vector<SmdBonePose>& p) {
                const float t = kTau * static_cast<float>(i) / 16.0f;
                p[kHead].rot.x = 0.15f * std::sin(2.0f * t);
                p[kHead].rot.z = 0.2f * std::sin(t);
            }));
    out.put("Bolumler\\Diger\\Anim\\ten.bmp", encode_bmp(model_texture({225, 180, 150, 255}, {210, 165, 135, 255}, 8)));
    out.put("Bolumler\\Diger\\Anim\\sac.bmp", encode_bmp(model_texture({60, 40, 25, 255}, {45, 30, 20, 255}, 4)));
    out.put("Bolumler\\Diger\\Anim\\gomlek.bmp", encode_bmp(model_texture({70, 110, 170, 255}, {60, 95, 150, 255}, 8)));
    out.put("Bolumler\\Diger\\Anim\\pantolon.bmp", encode_bmp(model_texture({50, 50, 60, 255}, {40, 40, 50, 255}, 8)));
}

// A pedestrian standing on z = 0, 175 units tall, facing -y.
enum WalkerBone { kPelvis, kBody, kNeck, kRightArmW, kLeftArmW, kRightLeg, kLeftLeg };

const Skeleton& walker_skeleton() {
    static const Skeleton s = {
        {{kPelvis, "kalca", -1}, {kBody, "govde", kPelvis}, {kNeck, "bas", kBody},
         {kRightArmW, "sag_kol", kBody}, {kLeftArmW, "sol_kol", kBody},
         {kRightLeg, "sag_bacak", kPelvis}, {kLeftLeg, "sol_bacak", kPelvis}},
        {{{0, 0, 92}, {}}, {{0, 0, 3}, {}}, {{0, 0, 55}, {}}, {{-22, 0, 52}, {}}, {{22, 0, 52}, {}},
         {{-10, 0, 0}, {}}, {{10, 0, 0}, {}}},
    };
    return s;
}

// Kind i of 0..14: group i / 5 wears the group's clothing texture; the
// variant i % 5 changes the build and adds details.
Shapes walker_shapes(int kind) {
    static constexpr const char* kCloth[3] = {"ceket.jpg", "gomlek.jpg", "kazak.jpg"};
    const int group = kind / 5, variant = kind % 5;
    const float girth = 1.0f + 0.08f * static_cast<float>(variant % 3);
    Shapes s;
    for (const auto& [bone, x] : {std::pair{kRightLeg, -10.0f}, std::pair{kLeftLeg, 10.0f}}) {
        s.bone = bone;
        s.material = "pantolon.jpg";
        s.box({x - 6.5f * girth, -7, 8}, {x + 6.5f * girth, 7, 95});
        s.material = "ayakkabi.jpg";
        s.box({x - 6.5f, -14, 0}, {x + 6.5f, 7, 8});
    }
    s.bone = kBody;
    s.material = kCloth[group];
    s.box({-19 * girth, -11 * girth, 88}, {19 * girth, 11 * girth, 150});
    if (group == 1) s.box({-21 * girth, -13 * girth, 70}, {21 * girth, 13 * girth, 100});  // a skirt
    for (const auto& [bone, x] : {std::pair{kRightArmW, -22.0f}, std::pair{kLeftArmW, 22.0f}}) {
        s.bone = bone;
        s.material = kCloth[group];
        const float out = x < 0 ? -4.5f * girth : 4.5f * girth;
        s.box({x + out - 4.5f, -5, 95}, {x + out + 4.5f, 5, 147});
        s.material = "ten.jpg";
        s.sphere({x + out, 0, 90}, glm::vec3(4.5f));
    }
    s.bone = kNeck;
    s.material = "ten.jpg";
    s.box({-4, -4, 148}, {4, 4, 155});
    s.sphere({0, -1, 164}, glm::vec3(9, 10, 11));
    s.material = "sac.jpg";
    if (group == 2 || variant == 4) {
        s.box({-11, -11, 171}, {11, 10, 176});  // a hat
        s.box({-14, -14, 170}, {14, 13, 172});
    } else {
        s.sphere({0, 2, 168}, glm::vec3(9.5f, 9.5f, 7.5f));
    }
    return s;
}

// One walk cycle of 30 frames: legs swing, the arms against them, the hips
// bob twice per step.
std::string walk(float legs, float arms) {
    const Skeleton& skeleton = walker_skeleton();
    return animation(skeleton, 30, [&](int i, std::vector<SmdBonePose>& p) {
        const float t = kTau * static_cast<float>(i) / 30.0f;
        p[kRightLeg].rot.x = legs * std::sin(t);
        p[kLeftLeg].rot.x = -legs * std::sin(t);
        p[kRightArmW].rot.x = -arms * std::sin(t);
        p[kLeftArmW].rot.x = arms * std::sin(t);
        p[kPelvis].pos.z += 2.0f * std::abs(std::cos(t));
    });
}

void write_pedestrians(FolderWriter& out) {
    static constexpr const char* kPrefix[3] = {"a", "k", "ak"};
    for (int kind = 0; kind < 15; ++kind) {
        out.put(fmt::format("Insanlar\\{}{}.smd", kPrefix[kind / 5], kind % 5 + 1),
                model(walker_skeleton(), walker_shapes(kind)));
    }
    out.put("Insanlar\\yuru.smd", walk(0.45f, 0.35f));
    out.put("Insanlar\\yuruk.smd", walk(0.6f, 0.5f));
    // Clothes are light so that the pedestrian's colour shows through.
    out.put("Insanlar\\ceket.jpg", encode_jpeg(model_texture({235, 235, 235, 255}, {205, 205, 205, 255}, 8)));
    out.put("Insanlar\\gomlek.jpg", encode_jpeg(model_texture({245, 245, 245, 255}, {215, 215, 225, 255}, 4)));
    out.put("Insanlar\\kazak.jpg", encode_jpeg(model_texture({230, 230, 230, 255}, {200, 200, 200, 255}, 2)));
    out.put("Insanlar\\ten.jpg", encode_jpeg(model_texture({225, 180, 150, 255}, {210, 165, 135, 255}, 8)));
    out.put("Insanlar\\sac.jpg", encode_jpeg(model_texture({60, 40, 25, 255}, {45, 30, 20, 255}, 4)));
    out.put("Insanlar\\pantolon.jpg", encode_jpeg(model_texture({45, 50, 70, 255}, {35, 40, 60, 255}, 8)));
    out.put("Insanlar\\ayakkabi.jpg", encode_jpeg(model_texture({30, 25, 20, 255}, {50, 40, 30, 255}, 4)));
}

}  // namespace

void write_figure_models(FolderWriter& out) {
    write_driver(out);
    write_pedestrians(out);
}

}  // namespace kvr::synth

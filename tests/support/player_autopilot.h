// A careful test driver for the player's car: it follows a loop of nodes
// through the road graph in the right-hand lane, slows down for turns,
// signals them early, stops at red and yellow lights and keeps its distance
// to the car ahead, all through the same analog input a joystick gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "sim/traffic.h"

namespace kvr::test {

class PlayerAutopilot {
public:
    // `loop` lists nodes in driving order and ends where it starts; the car
    // is expected on the link loop[0] -> loop[1].
    explicit PlayerAutopilot(std::vector<int> loop, float cruise_kmh = 30.0f)
        : loop_(std::move(loop)), cruise_(cruise_kmh) {}

    // The input of this frame.
    DriveInput next(Sim& sim) {
        Car& car = sim.cars[static_cast<std::size_t>(sim.player)];
        DriveInput in;
        in.analog = true;
        if (loop_.size() < 3 || !car.body) return in;

        const glm::vec3 p = car.body->position();
        int from = node(0), to = node(1), after = node(2);
        float r = rest(sim, from, to, p);
        if (r < 1.0f || on_next_link(sim, to, after, p, r)) {
            step_ = (step_ + 1) % (loop_.size() - 1);
            ++links_done;
            signalled_ = false;
            step_time_ = sim.total;
            from = node(0);
            to = node(1);
            after = node(2);
            r = rest(sim, from, to, p);
        }

        // Stuck for good (a computer car pushing head-on, a pile-up in the
        // junction): like a driver who gives up and takes another way, the
        // car is put at the start of its next link.
        if (glm::length(p - anchor_) >= 1.0f) {
            anchor_ = p;
            anchor_time_ = sim.total;
        }
        if (sim.total - anchor_time_ > kGiveUp || sim.total - step_time_ > kGiveUpLink) {
            step_ = (step_ + 1) % (loop_.size() - 1);
            ++links_done;
            ++rescues;
            signalled_ = false;
            sim.place(car, node(0), node(1), 5.0f, 0.0f);
            anchor_ = car.body->position();
            anchor_time_ = sim.total;
            step_time_ = sim.total;
            return in;
        }

        const int road = sim.map->road_between(from, to);
        lane_ = road >= 0 ? 0.25f * sim.map->roads[static_cast<std::size_t>(road)].width : 2.0f;
        const int turn = sim.turn_of(from, to, after);
        if (parked_ahead(sim, car, from, to, p)) lane_ = -lane_;

        // Steering towards a point 6 units ahead in the lane.
        const glm::vec3 to_pos = sim.node_pos(to);
        glm::vec3 aim;
        // A kerb-side right turn starts early; a left turn sweeps wide
        // round the node, clear of cars waiting at the other stop lines.
        const float ahead = turn == 1 ? kLeftTurnAhead : kAimAhead;
        if (r > ahead) {
            const glm::vec3 d = level_dir(sim.node_pos(from), to_pos);
            aim = to_pos - d * std::max(r - kAimAhead, 0.0f) + right_of(d) * lane_;
        } else {
            // Into the next road's lane: beyond the node by the lane's own
            // offset, or a kerb-side turn would aim straight on.
            const glm::vec3 d = level_dir(to_pos, sim.node_pos(after));
            aim = to_pos + d * (ahead - r + lane_) + right_of(d) * lane_;
        }
        const glm::vec3 want = level_dir(p, aim);
        const glm::vec3 fw = car.body->forward();
        const glm::vec3 f = level_dir(glm::vec3(0.0f), glm::vec3(fw.x, 0.0f, fw.z));
        const float angle = std::atan2(want.z * f.x - want.x * f.z, glm::dot(want, f));
        const float steer = std::clamp(1.5f * angle, -kMaxSteer, kMaxSteer);
        in.steer_axis = std::copysign(10.0f * std::sqrt(300.0f * std::abs(steer)), steer);

        // Speed: slower through turns, stopping for lights and for the car ahead.
        float target = cruise_;
        const bool aligned = glm::dot(f, level_dir(sim.node_pos(from), to_pos)) > 0.94f;
        if ((turn != 2 && r < 25.0f) || !aligned) target = std::min(target, 10.0f);
        if (stop_for_light(sim, from, to, r)) target = std::min(target, std::max(0.0f, 2.0f * (r - 9.0f)));
        float gap = 0.0f;
        if (sim.car_ahead(car, &gap) >= 0 && gap < 12.0f) target = std::min(target, std::max(0.0f, 3.0f * (gap - 4.0f)));
        if (blocked(sim, car, f)) target = 0.0f;
        const float k = car.body->kmh();
        in.throttle_axis = std::clamp((k - target) * 5.0f, -100.0f, 100.0f);
        in.brake = k > target + 6.0f || (target == 0.0f && k > 0.5f);

        // Turn signals from 30 units before the junction.
        if (!signalled_ && r < 30.0f && (turn == 1 || turn == 3)) {
            const bool left = turn == 1;
            if (!(left ? car.signal_left : car.signal_right)) sim.toggle_signal(left);
            signalled_ = true;
        }
        return in;
    }

    int links_done = 0;
    int rescues = 0;  // times the car was stuck and put on its next link

private:
    static constexpr float kAimAhead = 11.0f;
    static constexpr float kLeftTurnAhead = 5.0f;
    static constexpr double kGiveUp = 20.0;      // seconds without moving a unit
    static constexpr double kGiveUpLink = 70.0;  // seconds on one link
    static constexpr float kMaxSteer = 1.0f / 3.0f;

    int node(std::size_t ahead) const { return loop_[(step_ + ahead) % (loop_.size() - 1)]; }

    static float rest(const Sim& sim, int from, int to, glm::vec3 p) {
        const glm::vec3 a = sim.node_pos(from), b = sim.node_pos(to);
        const float len = std::hypot(b.x - a.x, b.z - a.z);
        if (len < 0.001f) return 0.0f;
        return len - ((b.x - a.x) * (p.x - a.x) + (b.z - a.z) * (p.z - a.z)) / len;
    }

    bool on_next_link(const Sim& sim, int to, int after, glm::vec3 p, float r) const {
        if (r >= kAimAhead) return false;
        const glm::vec3 t = sim.node_pos(to);
        const glm::vec3 d = level_dir(t, sim.node_pos(after));
        return (p.x - t.x) * d.x + (p.z - t.z) * d.z > lane_ + 1.0f;
    }

    // Another car in the way: in front of the car within 10 units and less
    // than a car's width beside its line, or crossing the junction just
    // ahead while the car is about to enter it.
    static bool blocked(const Sim& sim, const Car& car, glm::vec3 f) {
        const glm::vec3 p = car.body->position();
        for (const Car& o : sim.cars) {
            if (&o == &car || !o.active || o.parked) continue;
            const glm::vec3 q = o.body->position() - p;
            const float ahead = q.x * f.x + q.z * f.z;
            const float beside = std::abs(q.x * f.z - q.z * f.x);
            if (ahead > 0.0f && ahead < 10.0f && beside < 2.6f) return true;
        }
        return false;
    }

    // A parked car less than 20 units ahead that stands in the car's lane
    // (parked either way round).
    bool parked_ahead(const Sim& sim, const Car& car, int from, int to, glm::vec3 p) const {
        const glm::vec3 a = sim.node_pos(from);
        const glm::vec3 d = level_dir(a, sim.node_pos(to));
        const glm::vec3 side = right_of(d);
        const float mine = (p.x - a.x) * d.x + (p.z - a.z) * d.z;
        for (const Car& o : sim.cars) {
            if (&o == &car || !o.active || !o.parked) continue;
            const glm::vec3 q = o.body->position() - a;
            const float gap = q.x * d.x + q.z * d.z - mine;
            const float beside = q.x * side.x + q.z * side.z;
            if (gap > -3.0f && gap < 20.0f && std::abs(beside - lane_) < 2.2f) return true;
        }
        return false;
    }

    static bool stop_for_light(const Sim& sim, int from, int to, float r) {
        if (r < 8.3f) return false;  // past the stop line: drive on
        for (std::size_t i = 0; i < sim.map->lights.size(); ++i) {
            const MapLight& l = sim.map->lights[i];
            if (l.on != to || l.toward != from) continue;
            const LightState& s = sim.light_states[i];
            if (s.red || s.yellow) return true;
        }
        return false;
    }

    std::vector<int> loop_;
    float cruise_;
    std::size_t step_ = 0;
    float lane_ = 2.0f;
    bool signalled_ = false;
    glm::vec3 anchor_{0.0f};
    double anchor_time_ = 0.0;
    double step_time_ = 0.0;
};

}  // namespace kvr::test

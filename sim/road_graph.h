// A read-only view of a map's road graph: which nodes exist and where they
// stand, the roads that end at a node, the road between two nodes, which
// way a road may be driven, and the neighbour slots that name the turns at
// a node. Header only (it needs nothing but the map records), so the tools
// and tests that check maps use the same rules as the simulation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "gamedata/mapdata.h"
#include "sim/kinds.h"

namespace kvr {

class RoadGraph {
public:
    // The map must outlive the view.
    explicit RoadGraph(const MapData& map) : map_(&map) {}

    const MapData& map() const { return *map_; }

    // Whether a node id names a node of the map.
    bool has_node(int node) const { return node >= 0 && static_cast<std::size_t>(node) < map_->nodes.size(); }

    // Position of a node; the node must exist.
    glm::vec3 position(int node) const {
        const MapNode& n = map_->nodes[static_cast<std::size_t>(node)];
        return {n.x, n.y, n.z};
    }

    // The road joining two nodes (either way round), or -1.
    int road(int a, int b) const { return map_->road_between(a, b); }

    // The other end of a road seen from `node`, or -1 when it does not end there.
    static int other_end(const MapRoad& road, int node) {
        if (road.a == node) return road.b;
        if (road.b == node) return road.a;
        return -1;
    }

    // Whether a road may be driven away from `node`, one of its ends.
    static bool drivable_from(const MapRoad& road, int node) {
        return (road.a == node && road.a_to_b) || (road.b == node && road.b_to_a);
    }

    // Whether a road may be driven in at least one direction.
    static bool drivable(const MapRoad& road) { return road.a_to_b || road.b_to_a; }

    // Whether a road joins `from` and `to` and may be driven from `from` to `to`.
    bool drivable(int from, int to) const {
        const int r = road(from, to);
        return r >= 0 && drivable_from(map_->roads[static_cast<std::size_t>(r)], from);
    }

    // The other ends of the roads that end at `node`, in road order.
    std::vector<int> neighbours(int node) const {
        std::vector<int> out;
        for (const MapRoad& r : map_->roads)
            if (const int other = other_end(r, node); other >= 0) out.push_back(other);
        return out;
    }

    // The number of roads that end at `node`; with `drivable_only`, only
    // those that may be driven in at least one direction.
    int roads_at(int node, bool drivable_only = false) const {
        int n = 0;
        for (const MapRoad& r : map_->roads)
            if ((r.a == node || r.b == node) && (!drivable_only || drivable(r))) ++n;
        return n;
    }

    // The first neighbour slot k (0 to 3) of `node` that holds `neighbour`, or -1.
    int slot_of(int node, int neighbour) const {
        if (!has_node(node)) return -1;
        const MapNode& n = map_->nodes[static_cast<std::size_t>(node)];
        for (int k = 0; k < 4; ++k)
            if (n.nb[static_cast<std::size_t>(k)] == neighbour) return k;
        return -1;
    }

    // The turn at `to` for a car coming from `from` and leaving towards
    // `next`; kNoTurn when `to` has no neighbour slot for one of them.
    std::int32_t turn(int from, int to, int next) const {
        const int in = slot_of(to, from);
        const int out = slot_of(to, next);
        if (in < 0 || out < 0) return kNoTurn;
        return ((out - in) % 4 + 4) % 4;
    }

private:
    const MapData* map_;
};

}  // namespace kvr

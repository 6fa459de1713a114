// maps.json: any text gives either the map list or a documented error (the
// loader's own, the JSON library's and the number conversion's), and
// every value that names a node, road, walkway, connection or light group
// names one that exists, so the simulation may index with it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "gamedata/mapdata.h"

using kvr::fuzz::check;

namespace {

bool within(int value, std::size_t count) { return value >= 0 && static_cast<std::size_t>(value) < count; }

void check_map(const kvr::MapData& m) {
    const std::size_t nodes = m.nodes.size();
    for (const auto& n : m.nodes)
        for (const int nb : n.nb) check(nb == -1 || within(nb, nodes), "node neighbour");
    check(m.conn_kind.size() == m.conn_index.size(), "connection tables of one length");
    for (std::size_t id = 0; id < m.conn_kind.size(); ++id) {
        const int kind = m.conn_kind[id];
        const int index = m.conn_index[id];
        if (kind == kvr::kConnUnused) {
            check(index == -1, "an unused connection id has no index");
        } else {
            check(kind == kvr::kConnRoad || kind == kvr::kConnWalkway, "connection kind");
            check(within(index, kind == kvr::kConnRoad ? m.roads.size() : m.sidewalks.size()), "connection index");
        }
    }
    for (const auto& r : m.roads) check(within(r.a, nodes) && within(r.b, nodes), "road ends");
    for (const auto& w : m.sidewalks) {
        check(within(w.a, nodes) && within(w.b, nodes), "walkway ends");
        check(w.road == -1 || within(w.road, m.roads.size()), "walkway road");
    }
    for (const auto& l : m.lights) {
        check(within(l.on, nodes) && within(l.toward, nodes), "light nodes");
        check(within(l.group, m.light_groups.size()), "light group");
        (void)m.road_between(l.toward, l.on);
    }
    for (const auto& s : m.signs) {
        if (s.via_connection) {
            check(within(s.on, m.conn_kind.size()) && m.conn_kind[static_cast<std::size_t>(s.on)] != -1,
                  "sign connection");
        } else {
            check(within(s.on, nodes), "sign node");
        }
        check(within(s.toward, nodes), "sign toward");
    }
    for (const auto& c : m.crossings) {
        check(within(c.on_road, m.roads.size()) && within(c.toward, nodes) && within(c.walk, m.sidewalks.size()),
              "crossing references");
    }
    for (const auto& p : m.car_placement) check(within(p.a, nodes) && within(p.b, nodes), "placement nodes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kvr::fuzz::ScratchDir scratch("mapdata");
    const auto path = scratch.write("maps.json", data, size);
    std::vector<kvr::MapData> maps;
    try {
        maps = kvr::load_maps(path);
    } catch (const std::runtime_error&) {  // its own errors and read_text's
        return 0;
    } catch (const nlohmann::json::exception&) {  // not JSON, a missing key, a wrong type
        return 0;
    } catch (const std::invalid_argument&) {  // std::stoi: no digit
        return 0;
    } catch (const std::out_of_range&) {  // std::stoi: beyond 32 bits; substr past the end
        return 0;
    }
    std::size_t table_entries = 0;
    for (const auto& m : maps) {
        check_map(m);
        table_entries += m.conn_kind.size();
    }
    check(table_entries <= kvr::kMaxConnectionEntries, "connection tables of all maps within their bound");
    return 0;
}

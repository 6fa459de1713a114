// Reading the compact map description, line by line.
#include "tools/mapgen/map_description.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace kvr::mapgen {

namespace {

// One description line split into words, with typed access by word index; word 0 is the keyword.
// Wrong input goes through fail(), which throws with the source name and line number. The object
// keeps a view of the text and a reference to the source name, so both must outlive it.
class Line {
public:
    // Records each word together with its offset in the text: "light 3 4 A" gives offsets 0, 6, 8
    // and 10. A carriage return counts as a blank, so files with CRLF line ends read the same.
    Line(std::string_view text, const std::string& source, int number)
        : text_(text), source_(source), number_(number) {
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
            if (i >= text.size()) break;
            const std::size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
            words_.emplace_back(text.substr(start, i - start));
            starts_.push_back(start);
        }
    }

    bool empty() const { return words_.empty(); }
    std::size_t size() const { return words_.size(); }
    const std::string& word(std::size_t i) const {
        // The message uses words_[0], so the line must not be empty; parse_map_description skips
        // empty lines before any word is asked for.
        if (i >= words_.size()) fail(fmt::format("'{}' needs more values", words_[0]));
        return words_[i];
    }
    // The text from word i to the end of the line.
    std::string rest(std::size_t i) const {
        if (i >= words_.size()) fail(fmt::format("'{}' needs a value", words_[0]));
        // Cut from the original text, not joined from the words, so runs of blanks inside a name
        // survive; only trailing blanks are dropped.
        std::string_view r = text_.substr(starts_[i]);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
        return std::string(r);
    }
    int integer(std::size_t i) const {
        const std::string& w = word(i);
        int v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        // The whole word must be consumed: "12x" stops at the x and is refused. So are "+5", since
        // from_chars takes no plus sign, and values too large for int.
        if (ec != std::errc() || end != w.data() + w.size()) fail(fmt::format("'{}' is not a whole number", w));
        return v;
    }
    float real(std::size_t i) const {
        const std::string& w = word(i);
        float v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        // from_chars also accepts "inf" and "nan", so the finite test is needed to keep them out
        // of the map.
        if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v))
            fail(fmt::format("'{}' is not a number", w));
        return v;
    }
    void expect_size(std::size_t n) const {
        // n counts the keyword too, while the message counts only the values: expect_size(5)
        // reports "takes 4 values".
        if (words_.size() != n) fail(fmt::format("'{}' takes {} values", words_[0], n - 1));
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(fmt::format("{}:{}: {}", source_, number_, what));
    }

private:
    std::string_view text_;
    const std::string& source_;
    int number_;
    std::vector<std::string> words_;
    std::vector<std::size_t> starts_;
};

Rect rect(const Line& line) {
    line.expect_size(5);
    Rect r{line.real(1), line.real(2), line.real(3), line.real(4)};
    // Equal coordinates are refused as well, so an accepted rectangle always has width and depth.
    if (r.x1 <= r.x0 || r.z1 <= r.z0) line.fail("the rectangle's second corner must lie beyond its first");
    return r;
}

// Optional "key value" pairs after the fixed words of a line.
template <typename Handler>
void options(const Line& line, std::size_t from, Handler&& handle) {
    // The handler gets a key and its index and returns the index of the next key, which must be
    // larger or the loop would not end. For "road 0 1 oneway width 6", i goes 3, 4, 6 and stops. A
    // key whose value is missing fails in word().
    for (std::size_t i = from; i < line.size();) {
        const std::string& key = line.word(i);
        i = handle(key, i);
    }
}

// Handles one nonempty line by its keyword. Repeating a single-value keyword such as "name"
// overwrites the earlier value, while list keywords such as "road" append in file order.
void parse_line(MapDescription& map, const Line& line) {
    const std::string& key = line.word(0);
    if (key == "map") {
        line.expect_size(2);
        map.index = line.integer(1);
    } else if (key == "name") {
        map.name = line.rest(1);
    } else if (key == "folder") {
        line.expect_size(2);
        map.folder = line.word(1);
    } else if (key == "loading") {
        line.expect_size(2);
        map.loading = line.word(1);
    } else if (key == "time") {
        line.expect_size(3);
        map.time_key = line.word(1);
        map.time_default_s = line.integer(2);
    } else if (key == "speed_limit") {
        line.expect_size(2);
        map.speed_limit_kmh = line.real(1);
    } else if (key == "node") {
        line.expect_size(4);
        // Each id must equal the node's position in the list, starting at 0, so other lines can
        // use ids as indexes. Gaps and duplicates are refused.
        if (line.integer(1) != static_cast<int>(map.nodes.size()))
            line.fail(fmt::format("node ids must count up: expected {}", map.nodes.size()));
        map.nodes.push_back({line.real(2), line.real(3)});
    } else if (key == "road") {
        DescRoad road{line.integer(1), line.integer(2)};
        options(line, 3, [&](const std::string& k, std::size_t i) {
            if (k == "oneway") {
                road.oneway = true;
                return i + 1;
            }
            if (k == "width") {
                road.width = line.real(i + 1);
                return i + 2;
            }
            line.fail("unknown road option '" + k + "'");
        });
        map.roads.push_back(road);
    } else if (key == "walk" || key == "crossing") {
        DescWalk walk{line.integer(1), line.integer(2)};
        // Options start after the fixed words: at word 3 for a walk, and at word 6 for a crossing,
        // as in "crossing 4 5 over 1 2 width 3".
        std::size_t from = 3;
        if (key == "crossing") {
            if (line.word(3) != "over") line.fail("a crossing is written 'crossing A B over P Q'");
            walk.over_a = line.integer(4);
            walk.over_b = line.integer(5);
            from = 6;
        }
        options(line, from, [&](const std::string& k, std::size_t i) {
            if (k != "width") line.fail("unknown walkway option '" + k + "'");
            walk.width = line.real(i + 1);
            return i + 2;
        });
        map.walks.push_back(walk);
    } else if (key == "group") {
        DescGroup group{line.word(1), {}};
        // All words after the group's name are phases; their number is not checked here.
        for (std::size_t i = 2; i < line.size(); ++i) group.phases.push_back(line.word(i));
        map.groups.push_back(group);
    } else if (key == "light") {
        DescLight light{line.integer(1), line.integer(2), line.word(3)};
        options(line, 4, [&](const std::string& k, std::size_t i) {
            if (k != "dist") line.fail("unknown light option '" + k + "'");
            light.dist = line.real(i + 1);
            return i + 2;
        });
        map.lights.push_back(light);
    } else if (key == "light_pole") {
        line.expect_size(2);
        map.light_pole = line.word(1);
    } else if (key == "sign") {
        DescSign sign;
        sign.kind = line.word(1);
        // The optional word "road" moves the node ids along by one: in "sign K road 3 4 tex 2"
        // they are words 3 and 4 and the options start at word 5, otherwise words 2 and 3 with
        // options from word 4.
        std::size_t i = 2;
        if (line.word(2) == "road") {
            sign.via_road = true;
            i = 3;
        }
        sign.on = line.integer(i);
        sign.toward = line.integer(i + 1);
        options(line, i + 2, [&](const std::string& k, std::size_t j) {
            if (k == "tex") {
                sign.tex = line.integer(j + 1);
            } else if (k == "dist") {
                sign.dist = line.real(j + 1);
            } else {
                line.fail("unknown sign option '" + k + "'");
            }
            return j + 2;
        });
        // Although written like an option, "tex" is required, and a number of 0 or less is refused
        // too.
        if (sign.tex <= 0) line.fail("a sign needs 'tex N' with its picture number");
        map.signs.push_back(sign);
    } else if (key == "car") {
        DescCar car{line.integer(1), line.integer(2), line.integer(3), line.real(4)};
        options(line, 5, [&](const std::string& k, std::size_t i) {
            if (k != "speed") line.fail("unknown car option '" + k + "'");
            car.speed = line.real(i + 1);
            return i + 2;
        });
        map.cars.push_back(car);
    } else if (key == "ground") {
        map.grounds.push_back(rect(line));
    } else if (key == "block") {
        map.blocks.push_back(rect(line));
    } else if (key == "park") {
        map.parks.push_back(rect(line));
    } else if (key == "sea") {
        map.seas.push_back(rect(line));
    } else if (key == "building") {
        // The angle of 0 and the first house model stand unless the options below replace them.
        DescBuilding b{line.real(1), line.real(2), line.real(3), line.real(4), line.real(5), 0.0f, kHouseModels[0]};
        options(line, 6, [&](const std::string& k, std::size_t i) {
            if (k == "angle") {
                b.angle = line.real(i + 1);
            } else if (k == "model") {
                b.model = line.word(i + 1);
            } else {
                line.fail("unknown building option '" + k + "'");
            }
            return i + 2;
        });
        map.buildings.push_back(b);
    } else if (key == "tree") {
        line.expect_size(3);
        map.trees.push_back({line.real(1), line.real(2)});
    } else if (key == "rail") {
        line.expect_size(4);
        map.rails.push_back({line.real(1), line.real(2), line.real(3)});
    } else if (key == "billboard") {
        line.expect_size(4);
        map.billboards.push_back({line.real(1), line.real(2), line.real(3)});
    } else if (key == "drive") {
        // Several "drive" lines join into one route, in file order.
        for (std::size_t i = 1; i < line.size(); ++i) map.drive.push_back(line.integer(i));
    } else {
        line.fail("unknown keyword '" + key + "'");
    }
}

// Every reference must name something the description has.
void check_references(const MapDescription& map, const std::string& source) {
    const int nodes = static_cast<int>(map.nodes.size());
    // Valid ids run from 0 to nodes - 1: with 23 nodes, 22 passes and 23 throws. The message has
    // no line number, because the lines are no longer at hand when this runs.
    const auto node = [&](int id, const char* what) {
        if (id < 0 || id >= nodes) throw std::runtime_error(fmt::format("{}: {} names node {}, which does not exist", source, what, id));
    };
    const auto has_group = [&](const std::string& name) {
        for (const DescGroup& g : map.groups)
            if (g.name == name) return true;
        return false;
    };
    for (const DescRoad& r : map.roads) {
        node(r.a, "a road");
        node(r.b, "a road");
    }
    for (const DescWalk& w : map.walks) {
        node(w.a, "a walkway");
        node(w.b, "a walkway");
    }
    for (const DescLight& l : map.lights) {
        node(l.on, "a light");
        node(l.toward, "a light");
        if (!has_group(l.group)) throw std::runtime_error(fmt::format("{}: a light names group '{}', which does not exist", source, l.group));
    }
    for (const DescSign& s : map.signs) {
        node(s.on, "a sign");
        node(s.toward, "a sign");
    }
    for (const DescCar& c : map.cars) {
        node(c.a, "a car");
        node(c.b, "a car");
    }
    for (const int n : map.drive) node(n, "the drive");
}

}  // namespace

// Parses the text line by line into one map, then checks it as a whole. The first error ends the
// parse with an exception, so the caller never gets a half-filled map.
MapDescription parse_map_description(std::string_view text, const std::string& source) {
    MapDescription map;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a newline has end equal to npos; it is still parsed, and the rest of
        // the text is then dropped to end the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so reported numbers match those in an editor.
        ++number;
        const std::size_t hash = raw.find('#');
        // The comment is cut before the line is split, so no value can contain '#', not even a
        // name.
        if (hash != std::string_view::npos) raw = raw.substr(0, hash);
        const Line line(raw, source, number);
        if (!line.empty()) parse_line(map, line);
    }
    // This also refuses "map 0" and negative numbers.
    if (map.index < 1) throw std::runtime_error(source + ": the description has no 'map N' line");
    // Runs only after the last line, so a road, sign or car may stand before the nodes it names.
    check_references(map, source);
    return map;
}

}  // namespace kvr::mapgen

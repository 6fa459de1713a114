// Walks a parsed form as the menus and the game-folder check read it: every
// component is found by its name, and every property read through the
// accessors, whose picture view must lie inside the property's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/dfm.h"

namespace kvr::fuzz {

inline void check_form(const DfmObject& root) {
    std::vector<const DfmObject*> todo{&root};
    std::size_t visited = 0;
    while (!todo.empty()) {
        const DfmObject* o = todo.back();
        todo.pop_back();
        // find walks the whole tree: asking it for every component of a huge
        // form would make this check, not the reader, the slow part.
        if (++visited <= 64) {
            const DfmObject* found = root.find(o->name);
            check(found != nullptr && found->name == o->name, "a component is found by its name");
        }
        for (const auto& [name, value] : o->properties) {
            (void)o->num(name, 1);
            (void)o->text(name);
            (void)value.integer();
            const std::span<const std::uint8_t> picture = o->image(name);
            if (!picture.empty()) {
                const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value);
                check(bytes != nullptr, "a picture comes from a byte property");
                check(picture.data() >= bytes->data() && picture.data() + picture.size() <= bytes->data() + bytes->size(),
                      "a picture lies inside its property");
            }
        }
        for (const DfmObject& c : o->children) todo.push_back(&c);
    }
}

}  // namespace kvr::fuzz

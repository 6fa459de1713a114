/*
 * Appends a form stream to one byte buffer as the calls arrive, so the order of calls is the order
 * in the file. A component is its class and name, its properties, a zero, its children and another
 * zero. The stack of flags tells which zero is still owed by each open component.
 */
#include "tools/synthgame/dfm_writer.h"

#include <stdexcept>

#include "gamedata/text.h"

namespace kvr::synth {

namespace {

// The type byte written before a value. The two booleans are the type byte alone, with no data
// after it.
enum : std::uint8_t {
    kList = 1, kInt8 = 2, kInt16 = 3, kInt32 = 4, kString = 6, kIdent = 7, kFalse = 8, kTrue = 9, kBinary = 10,
    kSet = 11, kLString = 12,
};

}  // namespace

DfmWriter::DfmWriter() : out_{'T', 'P', 'F', '0'} {}

void DfmWriter::short_string(std::string_view s) {
    if (s.size() > 255) throw std::invalid_argument("form short string longer than 255 bytes");
    w().u8(static_cast<std::uint8_t>(s.size()));
    w().text(s);
}

void DfmWriter::cp1254_string(std::string_view utf8) {
    const std::string text = utf8_to_cp1254(utf8);
    // The limit counts converted bytes: 200 letters ş are 400 bytes in UTF-8 but 200 here, so they
    // take the short type.
    if (text.size() <= 255) {
        w().u8(kString);
        short_string(text);
    } else {
        w().u8(kLString);
        w().u32(static_cast<std::uint32_t>(text.size()));
        w().text(text);
    }
}

DfmWriter& DfmWriter::begin(std::string_view class_name, std::string_view name) {
    // The first child ends its parent's property list; later children find the flag set and add no
    // second zero.
    if (!props_closed_.empty() && !props_closed_.back()) {
        w().u8(0);
        props_closed_.back() = true;
    }
    short_string(class_name);
    short_string(name);
    props_closed_.push_back(false);
    return *this;
}

DfmWriter& DfmWriter::end() {
    if (props_closed_.empty()) throw std::logic_error("form writer: end without begin");
    // A component without children still owes the zero of its property list, so it ends in two
    // zeros; one with children needs just the second.
    if (!props_closed_.back()) w().u8(0);
    w().u8(0);
    props_closed_.pop_back();
    return *this;
}

void DfmWriter::property_name(std::string_view property) {
    if (props_closed_.empty() || props_closed_.back())
        throw std::logic_error("form writer: property outside a component's property list");
    // An empty name would be a lone zero byte, which reads as the end of the property list.
    if (property.empty()) throw std::invalid_argument("form writer: empty property name");
    short_string(property);
}

DfmWriter& DfmWriter::integer(std::string_view property, std::int32_t v) {
    property_name(property);
    if (v >= -128 && v <= 127) {
        w().u8(kInt8);
        w().i8(static_cast<std::int8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        w().u8(kInt16);
        w().i16(static_cast<std::int16_t>(v));
    } else {
        w().u8(kInt32);
        w().i32(v);
    }
    return *this;
}

DfmWriter& DfmWriter::boolean(std::string_view property, bool v) {
    property_name(property);
    w().u8(v ? kTrue : kFalse);
    return *this;
}

DfmWriter& DfmWriter::string(std::string_view property, std::string_view utf8) {
    property_name(property);
    cp1254_string(utf8);
    return *this;
}

DfmWriter& DfmWriter::ident(std::string_view property, std::string_view ident) {
    property_name(property);
    w().u8(kIdent);
    short_string(ident);
    return *this;
}

DfmWriter& DfmWriter::set(std::string_view property, std::span<const std::string_view> elements) {
    property_name(property);
    w().u8(kSet);
    for (const auto e : elements) short_string(e);
    w().u8(0);
    return *this;
}

DfmWriter& DfmWriter::binary(std::string_view property, std::span<const std::uint8_t> bytes) {
    property_name(property);
    w().u8(kBinary);
    w().u32(static_cast<std::uint32_t>(bytes.size()));
    w().bytes(bytes);
    return *this;
}

DfmWriter& DfmWriter::strings(std::string_view property, std::span<const std::string> utf8_lines) {
    property_name(property);
    w().u8(kList);
    // Each line has its own type byte, so an empty line is 6, 0 and cannot be taken for the zero
    // that ends the list.
    for (const auto& line : utf8_lines) cp1254_string(line);
    w().u8(0);
    return *this;
}

std::vector<std::uint8_t> DfmWriter::bytes() const {
    if (!props_closed_.empty()) throw std::logic_error("form writer: unclosed component");
    return out_;
}

}  // namespace kvr::synth

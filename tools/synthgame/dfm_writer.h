// A writer of Delphi form streams ("TPF0"), for the forms inside the
// synthetic Kavrel.exe and for test streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/bytes.h"

namespace kvr::synth {

// Components are opened with begin() and closed with end(); properties go
// between begin() and the first child's begin() (or end()). Texts are given
// in UTF-8 and stored as Windows-1254 where the stream type is Windows-1254.
class DfmWriter {
public:
    DfmWriter();

    DfmWriter& begin(std::string_view class_name, std::string_view name);
    DfmWriter& end();

    // The smallest of the 8-, 16- and 32-bit integer types that holds v.
    DfmWriter& integer(std::string_view property, std::int32_t v);
    DfmWriter& boolean(std::string_view property, bool v);
    // A Windows-1254 string: the short type up to 255 bytes, else the long one.
    DfmWriter& string(std::string_view property, std::string_view utf8);
    // An identifier (an enumeration value such as clBlack), stored as is.
    DfmWriter& ident(std::string_view property, std::string_view ident);
    DfmWriter& set(std::string_view property, std::span<const std::string_view> elements);
    DfmWriter& binary(std::string_view property, std::span<const std::uint8_t> bytes);
    // A list of Windows-1254 strings (a TStrings property such as Lines.Strings).
    DfmWriter& strings(std::string_view property, std::span<const std::string> utf8_lines);

    // The stream; every opened component must have been closed.
    std::vector<std::uint8_t> bytes() const;

private:
    void property_name(std::string_view property);
    void short_string(std::string_view s);
    ByteWriter w() { return ByteWriter(out_); }
    void cp1254_string(std::string_view utf8);

    std::vector<std::uint8_t> out_;
    // One flag per open component: its property list is already closed.
    std::vector<bool> props_closed_;
};

}  // namespace kvr::synth

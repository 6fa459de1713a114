/*
 * Decodes a TPF0 stream into a tree of DfmObject and answers lookups on the finished tree.
 * parse_dfm checks the signature, then component reads the names, the properties and, recursively,
 * the children. All parsing functions share one ByteReader, whose cursor is their only common
 * state, so even a value nobody keeps must be decoded to reach what follows it. Errors throw and
 * leave no partial tree, while the lookups answer a missing or differently typed property with a
 * default.
 */
#include "gamedata/dfm.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "gamedata/bytes.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

// Bounds the recursion, so a stream of endlessly nested lists or children cannot exhaust the
// stack. Depth starts at 0, so depths 0 to 64 pass and 65 throws.
constexpr int kMaxDepth = 65;

// The position of each name is its type byte in the stream, from kNull 0 to kDouble 21, so the
// order must not change.
enum ValueType : std::uint8_t {
    kNull = 0, kList, kInt8, kInt16, kInt32, kExtended, kString, kIdent, kFalse, kTrue, kBinary, kSet,
    kLString, kNil, kCollection, kSingle, kCurrency, kDate, kWString, kInt64, kUtf8String, kDouble,
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("DFM: " + what); }

// A length byte, then that many bytes.
std::string short_text(ByteReader& r) { return std::string(r.take_text(r.u8())); }

// A 32-bit length, then that many bytes.
std::string long_text(ByteReader& r) { return std::string(r.take_text(r.u32())); }

// The 80-bit extended type: a 64-bit mantissa with an explicit integer bit,
// then the sign and a 15-bit exponent biased by 16383.
double extended(ByteReader& r) {
    const std::uint64_t mantissa = r.u64();
    const std::uint16_t word = r.u16();
    const int exponent = word & 0x7FFF;
    if (exponent == 0 && mantissa == 0) return 0.0;
    // The mantissa is taken as a whole number whose integer bit is bit 63, hence 16383 + 63 =
    // 16446. For 1.0 the mantissa is 2^63 and the exponent 16383, giving 2^63 * 2^-63.
    const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
    return (word & 0x8000) ? -v : v;
}

DfmValue value(ByteReader& r, int depth);
void props(ByteReader& r, std::map<std::string, DfmValue, std::less<>>* into, int depth);

// Elements are decoded only to move the cursor past them; the property itself becomes the integer
// 0.
DfmValue list(ByteReader& r, int depth) {
    while (r.peek() != 0) value(r, depth + 1);
    r.skip(1);
    return std::int64_t{0};
}

DfmValue collection(ByteReader& r, int depth) {
    while (r.peek() != 0) {
        const std::uint8_t first = r.peek();
        // An item may begin with an integer, which is dropped. The bytes 02 05 01 00 00 are the
        // integer 5, the list marker, an empty property list and the end of the collection.
        if (first == kInt8 || first == kInt16 || first == kInt32) value(r, depth + 1);
        if (r.u8() != kList) fail("bad collection item");
        props(r, nullptr, depth + 1);
        r.need(1);
    }
    r.skip(1);
    return std::int64_t{0};
}

DfmValue value(ByteReader& r, int depth) {
    if (depth >= kMaxDepth) fail("nesting too deep");
    // Kept before the type byte is read, so that the error names that byte's own offset.
    const std::uint64_t at = r.pos();
    const std::uint8_t type = r.u8();
    switch (type) {
        case kNull:
        case kFalse:
        case kNil:
            return std::int64_t{0};
        case kTrue:
            return std::int64_t{1};
        case kList:
            return list(r, depth);
        case kInt8:
            return std::int64_t{r.i8()};
        case kInt16:
            return std::int64_t{r.i16()};
        case kInt32:
            return std::int64_t{r.i32()};
        case kInt64:
            return r.i64();
        case kExtended:
            return extended(r);
        case kString:
            return cp1254_to_utf8(short_text(r));
        case kIdent:
            return short_text(r);
        case kLString:
            return cp1254_to_utf8(long_text(r));
        case kUtf8String:
            return long_text(r);
        case kBinary: {
            const auto raw = r.take(r.u32());
            return std::vector<std::uint8_t>(raw.begin(), raw.end());
        }
        case kSet: {
            std::string joined = short_text(r);
            // An empty first name is already the terminator; reading on would swallow bytes of the
            // next property.
            if (joined.empty()) return joined;
            for (std::string element = short_text(r); !element.empty(); element = short_text(r)) {
                joined += ',';
                joined += element;
            }
            return joined;
        }
        case kCollection:
            return collection(r, depth);
        case kSingle:
            return static_cast<double>(r.f32());
        case kCurrency:
            // Stored as a whole number of ten-thousandths: 12500 becomes 1.25.
            return static_cast<double>(r.i64()) / 10000.0;
        case kDate:
        case kDouble:
            return r.f64();
        case kWString: {
            // Units are read one at a time as they are reached, so a huge
            // stored count costs nothing until the bytes are really there.
            // Only ASCII survives; every other unit becomes '?'.
            const std::uint64_t units = r.u32();
            std::string s;
            for (std::uint64_t i = 0; i < units; ++i) {
                const std::uint16_t unit = r.u16();
                s.push_back(unit <= 0x7F ? static_cast<char>(unit) : '?');
            }
            return s;
        }
        default:
            fail("unknown value type " + std::to_string(type) + " at " + std::to_string(at));
    }
}

// Reads name and value pairs up to an empty name. With a null `into` the values are still decoded,
// then dropped.
void props(ByteReader& r, std::map<std::string, DfmValue, std::less<>>* into, int depth) {
    for (;;) {
        std::string name = short_text(r);
        if (name.empty()) return;
        DfmValue v = value(r, depth);
        if (into) (*into)[std::move(name)] = std::move(v);
    }
}

DfmObject component(ByteReader& r, int depth) {
    if (depth >= kMaxDepth) fail("nesting too deep");
    const std::uint8_t first = r.peek();
    // A high nibble of F marks an optional flag byte; any other byte is already the length of the
    // class name. In F2 02 03, bit 0x02 announces a value, the 8-bit integer 3, which is skipped.
    if ((first & 0xF0) == 0xF0) {
        r.skip(1);
        if (first & 0x02) value(r, depth);  // child position: not kept
    }
    DfmObject obj;
    obj.class_name = short_text(r);
    obj.name = short_text(r);
    props(r, &obj.properties, depth);
    while (r.peek() != 0) obj.children.push_back(component(r, depth + 1));
    // Passes the zero byte that closes the child list, so the parent's loop sees its next child or
    // its own end.
    r.skip(1);
    return obj;
}

}  // namespace

// False, nil, null, lists and collections also read as 0 here, as they are stored as that integer.
std::optional<std::int64_t> DfmValue::integer() const {
    if (index() == 0) return std::get<0>(*this);
    return std::nullopt;
}

const DfmObject* DfmObject::find(std::string_view wanted) const {
    if (name == wanted) return this;
    for (const DfmObject& child : children) {
        if (const DfmObject* hit = child.find(wanted)) return hit;
    }
    return nullptr;
}

int DfmObject::num(std::string_view property, int def) const {
    const auto it = properties.find(property);
    if (it == properties.end() || it->second.index() != 0) return def;
    // Going through the unsigned type keeps the low 32 bits: a stored 4294967295 comes back as -1.
    return static_cast<int>(static_cast<std::uint32_t>(std::get<0>(it->second)));
}

std::string DfmObject::text(std::string_view property) const {
    const auto it = properties.find(property);
    if (it == properties.end() || it->second.index() != 2) return {};
    return std::get<2>(it->second);
}

std::span<const std::uint8_t> DfmObject::image(std::string_view property) const {
    const auto it = properties.find(property);
    if (it == properties.end() || it->second.index() != 3) return {};
    const std::span<const std::uint8_t> d(std::get<3>(it->second));
    const std::size_t n = d.size();
    // Tested before the class name form, because here the first byte belongs to the size and is no
    // name length.
    if (n >= 7 && d[4] == 'B' && d[5] == 'M') return d.subspan(4);
    const std::size_t c = n ? d[0] : 0;
    // c >= n must be tested before the subtraction, which would wrap around for a name length
    // beyond the data.
    if (n == 0 || c >= n || n - c - 1 < 7) return {};
    // Skips the length byte and the name: with "TBitmap" c is 7, the size stands at 8 to 11 and
    // the file starts at 12. The size is not read; the view runs to the property's end.
    const std::span<const std::uint8_t> p = d.subspan(c + 1);
    if ((p[4] == 'B' && p[5] == 'M') || (p[4] == 0xFF && p[5] == 0xD8)) return p.subspan(4);
    return {};
}

DfmObject parse_dfm(std::span<const std::uint8_t> stream) {
    if (stream.size() < 4 || std::memcmp(stream.data(), "TPF0", 4) != 0) fail("missing TPF0 signature");
    // The reader covers the signature too, so reported positions count from the start of the
    // stream. Bytes after the root component are ignored.
    ByteReader r(stream, "DFM: ", "truncated at {}");
    r.seek(4);
    return component(r, 0);
}

}  // namespace kvr

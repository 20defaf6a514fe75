/*
 * Encodes EncodableValue trees into the standard byte format and decodes them back. Each value is
 * one type byte followed by its payload; lists and maps write a size and then their elements
 * recursively. Writing and reading both carry a depth that starts at 1 for each top-level value
 * and reject anything past maxDepth. A method call is two top-level values, name then arguments.
 * An envelope starts with a success or error byte followed by one value, or by three values: code,
 * message and details. Every decoder requires the reader to end exactly after the values it
 * expects.
 */
#include "engine/channels/standard_codec.h"

#include <type_traits>

#include "engine/channels/byte_reader.h"
#include "engine/channels/byte_writer.h"

namespace quorvel::engine {
namespace {

// The numbering skips 5, so a 5 read from a message falls to the unknown-type error.
enum class TypeByte : std::uint8_t {
    null = 0,
    trueValue = 1,
    falseValue = 2,
    int32 = 3,
    int64 = 4,
    float64 = 6,
    string = 7,
    uint8List = 8,
    int32List = 9,
    int64List = 10,
    float64List = 11,
    list = 12,
    map = 13,
};

enum class EnvelopeByte : std::uint8_t { success = 0, error = 1 };

void writeType(ByteWriter& writer, TypeByte type) {
    writer.writeByte(static_cast<std::uint8_t>(type));
}

template <typename T>
void writeNumberList(ByteWriter& writer, TypeByte type, const std::vector<T>& values) {
    writeType(writer, type);
    writer.writeSize(values.size());
    // A uint8 list needs no padding; wider elements are aligned after the size, so the body starts
    // on a multiple of the element size.
    if constexpr (sizeof(T) > 1) {
        writer.writeAlignment(sizeof(T));
    }
    writer.writeNumbers(values);
}

void writeValue(ByteWriter& writer, const EncodableValue& value, std::size_t depth);

// Children are written one level deeper, and writeValue checks the depth before each of them.
void writeValueOf(ByteWriter& writer, const EncodableList& list, std::size_t depth) {
    writeType(writer, TypeByte::list);
    writer.writeSize(list.size());
    for (const auto& element : list) {
        writeValue(writer, element, depth + 1);
    }
}

void writeValueOf(ByteWriter& writer, const EncodableMap& map, std::size_t depth) {
    writeType(writer, TypeByte::map);
    writer.writeSize(map.size());
    // Each entry is written as its key and then its value, both one level deeper than the map.
    for (const auto& [key, element] : map) {
        writeValue(writer, key, depth + 1);
        writeValue(writer, element, depth + 1);
    }
}

// Covers scalars and flat number lists; the depth goes unused because these hold no nested values.
template <typename T>
void writeValueOf(ByteWriter& writer, const T& value, std::size_t /*depth*/) {
    if constexpr (std::is_same_v<T, std::monostate>) {
        writeType(writer, TypeByte::null);
    } else if constexpr (std::is_same_v<T, bool>) {
        writeType(writer, value ? TypeByte::trueValue : TypeByte::falseValue);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        writeType(writer, TypeByte::int32);
        writer.writeNumber(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        writeType(writer, TypeByte::int64);
        writer.writeNumber(value);
    } else if constexpr (std::is_same_v<T, double>) {
        writeType(writer, TypeByte::float64);
        writer.writeAlignment(sizeof(double));
        writer.writeNumber(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        writeType(writer, TypeByte::string);
        writer.writeSize(value.size());
        writer.writeBytes(value.data(), value.size());
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        writeNumberList(writer, TypeByte::uint8List, value);
    } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
        writeNumberList(writer, TypeByte::int32List, value);
    } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
        writeNumberList(writer, TypeByte::int64List, value);
    } else {
        // The static_assert stops compilation if the variant gains an alternative that no branch
        // above handles.
        static_assert(std::is_same_v<T, std::vector<double>>);
        writeNumberList(writer, TypeByte::float64List, value);
    }
}

void writeValue(ByteWriter& writer, const EncodableValue& value, std::size_t depth) {
    // Example: a list inside a list at top level is written at depths 1, 2 and 3; a value at depth
    // 65 throws.
    if (depth > StandardCodec::maxDepth) {
        throw CodecError("Value nested deeper than " + std::to_string(StandardCodec::maxDepth) +
                         " levels");
    }
    // Viewed as its variant, so std::visit dispatches to the writeValueOf overload for the
    // alternative it holds.
    std::visit(
        [&writer, depth](const auto& alternative) { writeValueOf(writer, alternative, depth); },
        static_cast<const EncodableVariant&>(value));
}

template <typename T>
std::vector<T> readNumberList(ByteReader& reader) {
    // The count comes before the padding, the same order the writer uses.
    const std::size_t count = reader.readSize();
    if constexpr (sizeof(T) > 1) {
        reader.readAlignment(sizeof(T));
    }
    return reader.readNumbers<T>(count);
}

// Every encoded value takes at least one byte, so a count larger than the bytes left
// is a lie; checking it first keeps a forged count from reserving memory.
std::size_t readElementCount(ByteReader& reader, std::size_t bytesPerElement) {
    const std::size_t count = reader.readSize();
    // Dividing rather than multiplying keeps count times size from overflowing; with 10 bytes
    // left, at most 5 map entries or 10 list elements pass.
    if (count > reader.remaining() / bytesPerElement) {
        throw CodecError("Message truncated: " + std::to_string(count) + " elements announced, " +
                         std::to_string(reader.remaining()) + " bytes left");
    }
    return count;
}

EncodableValue readValue(ByteReader& reader, std::size_t depth) {
    if (depth > StandardCodec::maxDepth) {
        throw CodecError("Message nested deeper than " + std::to_string(StandardCodec::maxDepth) +
                         " levels");
    }
    // The raw byte is kept for the error message, since a cast to TypeByte does not check that the
    // value is known.
    const std::uint8_t type = reader.readByte();
    switch (static_cast<TypeByte>(type)) {
        case TypeByte::null:
            return {};
        case TypeByte::trueValue:
            return true;
        case TypeByte::falseValue:
            return false;
        case TypeByte::int32:
            return reader.readNumber<std::int32_t>();
        case TypeByte::int64:
            return reader.readNumber<std::int64_t>();
        case TypeByte::float64:
            reader.readAlignment(sizeof(double));
            return reader.readNumber<double>();
        case TypeByte::string:
            // The length comes first on the wire, and readString takes the string bytes after it.
            return reader.readString(reader.readSize());
        case TypeByte::uint8List:
            return readNumberList<std::uint8_t>(reader);
        case TypeByte::int32List:
            return readNumberList<std::int32_t>(reader);
        case TypeByte::int64List:
            return readNumberList<std::int64_t>(reader);
        case TypeByte::float64List:
            return readNumberList<double>(reader);
        case TypeByte::list: {
            const std::size_t count = readElementCount(reader, 1);
            // Grown as elements arrive, not reserved for the count: every nested list
            // may announce nearly all the bytes left, and reserving for each would
            // take the message's size times its depth times an element's size.
            EncodableList list;
            for (std::size_t i = 0; i < count; ++i) {
                list.push_back(readValue(reader, depth + 1));
            }
            return list;
        }
        case TypeByte::map: {
            // A map entry needs at least one byte for its key and one for its value, hence 2 per
            // element.
            const std::size_t count = readElementCount(reader, 2);
            EncodableMap map;
            for (std::size_t i = 0; i < count; ++i) {
                EncodableValue key = readValue(reader, depth + 1);
                // The key is decoded on its own line first, so it comes before the value whatever
                // order the arguments are evaluated in; a duplicate key keeps the last value read.
                map.insert_or_assign(std::move(key), readValue(reader, depth + 1));
            }
            return map;
        }
    }
    // Reached for any byte outside the enum, because the switch has no default case.
    throw CodecError("Unknown type byte " + std::to_string(type));
}

// Top-level values start at depth 1, matching the encoders.
EncodableValue readTopLevelValue(ByteReader& reader) {
    return readValue(reader, 1);
}

void requireEnd(const ByteReader& reader) {
    if (!reader.atEnd()) {
        throw CodecError("Message has " + std::to_string(reader.remaining()) +
                         " unexpected trailing bytes");
    }
}

std::string readText(ByteReader& reader, const char* what) {
    // Used where the format requires a string, namely method names and error codes; a value of any
    // other type throws.
    EncodableValue value = readTopLevelValue(reader);
    auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        throw CodecError(std::string(what) + " is not a string");
    }
    return std::move(*text);
}

}  // namespace

ByteBuffer StandardCodec::encode(const EncodableValue& value) {
    ByteWriter writer;
    writeValue(writer, value, 1);
    return writer.take();
}

EncodableValue StandardCodec::decode(const ByteBuffer& message) {
    ByteReader reader(message);
    EncodableValue value = readTopLevelValue(reader);
    // Bytes left over after the single value make the whole message invalid.
    requireEnd(reader);
    return value;
}

ByteBuffer StandardCodec::encodeMethodCall(const MethodCall& call) {
    ByteWriter writer;
    // The name and the arguments each start at depth 1, so the arguments get the full nesting
    // allowance.
    writeValue(writer, call.method, 1);
    writeValue(writer, call.arguments, 1);
    return writer.take();
}

MethodCall StandardCodec::decodeMethodCall(const ByteBuffer& message) {
    ByteReader reader(message);
    MethodCall call;
    call.method = readText(reader, "Method name");
    call.arguments = readTopLevelValue(reader);
    requireEnd(reader);
    return call;
}

ByteBuffer StandardCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    ByteWriter writer;
    writer.writeByte(static_cast<std::uint8_t>(EnvelopeByte::success));
    writeValue(writer, result, 1);
    return writer.take();
}

ByteBuffer StandardCodec::encodeErrorEnvelope(const MethodError& error) {
    ByteWriter writer;
    writer.writeByte(static_cast<std::uint8_t>(EnvelopeByte::error));
    // The message is always written as a string, even when empty; the decoder also accepts null in
    // its place.
    writeValue(writer, error.code, 1);
    writeValue(writer, error.message, 1);
    writeValue(writer, error.details, 1);
    return writer.take();
}

EnvelopeContent StandardCodec::decodeEnvelope(const ByteBuffer& message) {
    ByteReader reader(message);
    const std::uint8_t kind = reader.readByte();
    if (kind == static_cast<std::uint8_t>(EnvelopeByte::success)) {
        EncodableValue result = readTopLevelValue(reader);
        requireEnd(reader);
        return result;
    }
    // Any kind byte other than the success and error values is rejected before more is read.
    if (kind != static_cast<std::uint8_t>(EnvelopeByte::error)) {
        throw CodecError("Unknown envelope byte " + std::to_string(kind));
    }
    MethodError error;
    error.code = readText(reader, "Error code");
    // A null message is accepted: other encoders send it for an empty one.
    EncodableValue errorMessage = readTopLevelValue(reader);
    if (auto* text = std::get_if<std::string>(&errorMessage)) {
        error.message = std::move(*text);
    } else if (!errorMessage.isNull()) {
        throw CodecError("Error message is neither a string nor null");
    }
    // The details may be any value, null included, and are not checked further.
    error.details = readTopLevelValue(reader);
    requireEnd(reader);
    return error;
}

}  // namespace quorvel::engine

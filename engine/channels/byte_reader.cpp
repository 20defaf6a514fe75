/*
 * Decodes the codec's variable-length sizes, padding and strings from a message. Each read
 * advances one position, and _require checks the bounds first, so a truncated message throws
 * CodecError instead of reading past the buffer.
 */
#include "engine/channels/byte_reader.h"

#include "engine/channels/standard_codec.h"

namespace quorvel::engine {

std::uint8_t ByteReader::readByte() {
    return readNumber<std::uint8_t>();
}

// Mirrors ByteWriter::writeSize: the bytes 254, 0x2C, 0x01 read as 300.
std::size_t ByteReader::readSize() {
    const std::uint8_t first = readByte();
    if (first < 254) {
        return first;
    }
    if (first == 254) {
        return readNumber<std::uint16_t>();
    }
    return readNumber<std::uint32_t>();
}

void ByteReader::readAlignment(std::size_t alignment) {
    // Padding is measured from the start of the message: at position 5 with alignment 8, three
    // bytes are skipped, and their contents are not checked.
    const std::size_t misalignment = _position % alignment;
    if (misalignment != 0) {
        const std::size_t padding = alignment - misalignment;
        _require(padding, 1);
        _position += padding;
    }
}

std::string ByteReader::readString(std::size_t length) {
    _require(length, 1);
    // A zero length returns before the buffer is touched.
    if (length == 0) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(_message.data() + _position), length);
    _position += length;
    return text;
}

void ByteReader::_require(std::size_t count, std::size_t elementSize) const {
    // Dividing the remaining bytes instead of multiplying the count cannot overflow: with 10 bytes
    // left and 8-byte elements, one element passes and two throw.
    if (count > remaining() / elementSize) {
        throw CodecError("Message truncated: " + std::to_string(count) + " elements of " +
                         std::to_string(elementSize) + " bytes at offset " +
                         std::to_string(_position) + ", " + std::to_string(remaining()) +
                         " bytes left");
    }
}

}  // namespace quorvel::engine

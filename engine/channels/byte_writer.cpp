/*
 * Encodes sizes and padding into the growing message buffer, as the counterpart of ByteReader's
 * readSize and readAlignment.
 */
#include "engine/channels/byte_writer.h"

#include <limits>

#include "engine/channels/standard_codec.h"

namespace quorvel::engine {

// Example: 300 becomes 254 followed by the uint16 bytes 0x2C 0x01, and 70000 becomes 255 followed
// by four bytes. A size above the uint32 range throws instead of being truncated.
void ByteWriter::writeSize(std::size_t size) {
    if (size < 254) {
        writeByte(static_cast<std::uint8_t>(size));
    } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
        writeByte(254);
        writeNumber(static_cast<std::uint16_t>(size));
    } else if (size <= std::numeric_limits<std::uint32_t>::max()) {
        writeByte(255);
        writeNumber(static_cast<std::uint32_t>(size));
    } else {
        throw CodecError("Value too large to encode: " + std::to_string(size) + " elements");
    }
}

void ByteWriter::writeAlignment(std::size_t alignment) {
    // Measured from the message start, as the reader measures it: with 5 bytes written and
    // alignment 8, three zero bytes are added.
    const std::size_t misalignment = _buffer.size() % alignment;
    if (misalignment != 0) {
        _buffer.resize(_buffer.size() + alignment - misalignment, 0);
    }
}

void ByteWriter::writeBytes(const void* data, std::size_t count) {
    // A zero count appends nothing and returns before the data pointer is used.
    if (count == 0) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _buffer.insert(_buffer.end(), bytes, bytes + count);
}

}  // namespace quorvel::engine

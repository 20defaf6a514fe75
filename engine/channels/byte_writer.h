#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/channels/binary_messenger.h"

namespace quorvel::engine {

static_assert(std::endian::native == std::endian::little,
              "the codec writes numbers in the machine's byte order");

// Appends the codec's primitives to a message.
class ByteWriter {
  public:
    void writeByte(std::uint8_t byte) { _buffer.push_back(byte); }
    // One byte below 254, else 254 and a uint16, else 255 and a uint32.
    void writeSize(std::size_t size);
    // Zero bytes up to the next multiple of `alignment` from the start of the message.
    void writeAlignment(std::size_t alignment);
    void writeBytes(const void* data, std::size_t count);

    template <typename T>
    void writeNumber(T value) {
        writeBytes(&value, sizeof value);
    }

    template <typename T>
    void writeNumbers(const std::vector<T>& values) {
        writeBytes(values.data(), values.size() * sizeof(T));
    }

    ByteBuffer take() { return std::move(_buffer); }

  private:
    ByteBuffer _buffer;
};

}  // namespace quorvel::engine

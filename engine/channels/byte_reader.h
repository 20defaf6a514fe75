#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"

namespace quorvel::engine {

// Reads the codec's primitives from a message, checking each read against the bytes
// that remain; a read past the end throws CodecError.
class ByteReader {
  public:
    explicit ByteReader(const ByteBuffer& message) : _message(message) {}

    std::uint8_t readByte();
    std::size_t readSize();
    void readAlignment(std::size_t alignment);
    std::string readString(std::size_t length);

    // `count` elements of T; the count is checked before anything is allocated.
    template <typename T>
    std::vector<T> readNumbers(std::size_t count) {
        _require(count, sizeof(T));
        std::vector<T> values(count);
        if (count != 0) {
            std::memcpy(values.data(), _message.data() + _position, count * sizeof(T));
        }
        _position += count * sizeof(T);
        return values;
    }

    template <typename T>
    T readNumber() {
        _require(1, sizeof(T));
        T value;
        std::memcpy(&value, _message.data() + _position, sizeof(T));
        _position += sizeof(T);
        return value;
    }

    std::size_t remaining() const { return _message.size() - _position; }
    bool atEnd() const { return _position == _message.size(); }

  private:
    // Throws unless count elements of elementSize bytes remain; written so that no
    // multiplication can overflow.
    void _require(std::size_t count, std::size_t elementSize) const;

    const ByteBuffer& _message;
    std::size_t _position = 0;
};

}  // namespace quorvel::engine

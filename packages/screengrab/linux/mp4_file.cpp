/*
 * Walks the top-level boxes from the file's start, reading each header's big-endian 32-bit size
 * (or the 64-bit size after the type) and its type, and reports completeness only when the boxes
 * end exactly at the file's length and one is "moov".
 */
#include "mp4_file.h"

#include <cstdint>
#include <fstream>

namespace screengrab {

bool isCompleteMp4(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const auto length = static_cast<uint64_t>(file.tellg());
    uint64_t offset = 0;
    bool indexed = false;
    while (offset < length) {
        unsigned char header[16];
        file.seekg(static_cast<std::streamoff>(offset));
        // Fewer than 8 bytes left cannot hold a header, so a cut-off file is refused.
        if (length - offset < 8 || !file.read(reinterpret_cast<char*>(header), 8)) return false;
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | header[i];
        uint64_t headerSize = 8;
        if (size == 1) {  // a 64-bit size follows the type
            if (length - offset < 16 || !file.read(reinterpret_cast<char*>(header + 8), 8)) {
                return false;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
            headerSize = 16;
        } else if (size == 0) {  // up to the end of the file
            size = length - offset;
        }
        // A size below its own header or past the end is refused; a size of at least 8 also keeps
        // offset moving forward.
        if (size < headerSize || size > length - offset) return false;
        indexed = indexed || std::string(reinterpret_cast<char*>(header + 4), 4) == "moov";
        offset += size;
    }
    return indexed;
}

}  // namespace screengrab

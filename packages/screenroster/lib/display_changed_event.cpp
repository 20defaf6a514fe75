/*
 * Converts the library's C records into DisplayInfo values, and gives those and the event a hash
 * and a readable text form. hashCode feeds all seven fields in the struct's order.
 */
#include "display_changed_event.h"

#include "base/hash_combine.h"
#include "base/number_text.h"

namespace quorvel {
namespace screenroster {

DisplayInfo DisplayInfo::fromRecord(const display_info_t& record) {
    // is_primary becomes true for any non-zero value, not only 1.
    return DisplayInfo{record.id,          record.x,      record.y,
                       record.width,       record.height, record.is_primary != 0,
                       record.scale_factor};
}

std::size_t DisplayInfo::hashCode() const {
    std::size_t seed = 0;
    hashCombine(seed, id);
    hashCombine(seed, x);
    hashCombine(seed, y);
    hashCombine(seed, width);
    hashCombine(seed, height);
    hashCombine(seed, isPrimary);
    hashCombine(seed, scaleFactor);
    return seed;
}

std::string DisplayInfo::toString() const {
    return "DisplayInfo(id: " + std::to_string(id) + ", x: " + std::to_string(x) +
           ", y: " + std::to_string(y) + ", width: " + std::to_string(width) +
           ", height: " + std::to_string(height) +
           ", isPrimary: " + (isPrimary ? "true" : "false") +
           ", scaleFactor: " + formatDouble(scaleFactor) + ")";
}

}  // namespace screenroster

// Two displays give "DisplayChangedEvent(displays: [DisplayInfo(...), DisplayInfo(...)])"; an
// empty list gives "[]".
std::string DisplayChangedEvent::toString() const {
    std::string list = "[";
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (i > 0) list += ", ";
        list += displays[i].toString();
    }
    return "DisplayChangedEvent(displays: " + list + "])";
}

}  // namespace quorvel

#include "native_frame.h"

#include "capture_exception.h"

namespace quorvel {

CaptureResult takeFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                        const std::string& failureLead, const std::string& nullDataMessage) {
    if (!frame) throw CaptureException(failureLead + ": " + bindings.errorTextOrUnknown());
    if (!frame->data) throw CaptureException(nullDataMessage);
    return CaptureResult::copyFrom(*frame);
}

}  // namespace quorvel

/*
 * Turns a capture call's returned frame into a CaptureResult after one shared check; the two
 * wrappers differ only in copying or viewing the bytes.
 */
#include "native_frame.h"

#include "capture_exception.h"

namespace quorvel {

namespace {

const CaptureFrame& checkedFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                                 const std::string& failureLead,
                                 const std::string& nullDataMessage) {
    // The error text is read before anything else is called, so no other library call comes
    // between the failure and its text.
    if (!frame) throw CaptureException(failureLead + ": " + bindings.errorTextOrUnknown());
    if (!frame->data) throw CaptureException(nullDataMessage);
    return *frame;
}

}  // namespace

CaptureResult takeFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                        const std::string& failureLead, const std::string& nullDataMessage) {
    return CaptureResult::copyFrom(checkedFrame(bindings, frame, failureLead, nullDataMessage));
}

CaptureResult viewFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                        const std::string& failureLead, const std::string& nullDataMessage) {
    return CaptureResult::viewOf(checkedFrame(bindings, frame, failureLead, nullDataMessage));
}

}  // namespace quorvel

#pragma once

#include <string>

#include "capture_result.h"
#include "screengrab.h"
#include "screengrab_bindings.h"

namespace quorvel {

// The frame a capture call returned, copied into a CaptureResult. A null frame
// raises CaptureException "<failureLead>: <error text>" (the text is read at once,
// before anything else is called); a frame without data raises `nullDataMessage`.
CaptureResult takeFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                        const std::string& failureLead, const std::string& nullDataMessage);
// As takeFrame, but over the frame's own bytes (CaptureResult::viewOf), for a
// caller that is done with it before its thread captures again.
CaptureResult viewFrame(ScreengrabBindings& bindings, const CaptureFrame* frame,
                        const std::string& failureLead, const std::string& nullDataMessage);

}  // namespace quorvel

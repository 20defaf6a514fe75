/*
 * Collects what a method call was answered with into plain fields a test can compare. recorder
 * hands out a MethodResult whose callbacks write into this object, so the RecordedAnswer has to
 * outlive every result it made.
 */
#pragma once

#include <memory>

#include "engine/channels/method_result.h"

namespace quorvel::engine {

// What a method call was answered with, as a test reads it.
struct RecordedAnswer {
    enum class Kind { none, success, error, notImplemented };

    Kind kind = Kind::none;
    int count = 0;
    EncodableValue value;
    MethodError error;

    std::unique_ptr<MethodResult> recorder() {
        return std::make_unique<MethodResultFunctions>(
            [this](const EncodableValue& result) {
                _note(Kind::success);
                value = result;
            },
            [this](const MethodError& failure) {
                _note(Kind::error);
                error = failure;
            },
            [this] { _note(Kind::notImplemented); });
    }

  private:
    // Every answer raises count, so a second one shows as 2 while kind keeps only the latest.
    void _note(Kind answered) {
        kind = answered;
        ++count;
    }
};

}  // namespace quorvel::engine

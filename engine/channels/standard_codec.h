#pragma once

#include <cstddef>
#include <string>

#include "base/errors.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"

namespace quorvel::engine {

// A message that cannot be decoded, or a value that cannot be encoded.
class CodecError : public DescribedError {
  public:
    using DescribedError::DescribedError;
};

// The standard message codec: values, method calls and reply envelopes.
// Little-endian; float64 values and the bodies of float64, int64 and int32 lists are
// aligned to their element size from the start of the message. Decoding checks every
// size against the bytes that remain, allows nesting up to maxDepth and throws
// CodecError on anything malformed, trailing bytes included.
class StandardCodec {
  public:
    static constexpr std::size_t maxDepth = 64;

    static ByteBuffer encode(const EncodableValue& value);
    static EncodableValue decode(const ByteBuffer& message);

    static ByteBuffer encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const ByteBuffer& message);

    static ByteBuffer encodeSuccessEnvelope(const EncodableValue& result);
    static ByteBuffer encodeErrorEnvelope(const MethodError& error);
    static EnvelopeContent decodeEnvelope(const ByteBuffer& message);
};

}  // namespace quorvel::engine

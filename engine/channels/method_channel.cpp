/*
 * Connects method calls to the byte messenger through the standard codec. invokeMethod encodes the
 * call and wraps the caller's MethodResult in a reply function that turns the answer bytes into
 * one answer through deliverReply. setMethodCallHandler installs a messenger handler that decodes
 * each incoming call and hands the user handler a ReplyMethodResult, which encodes whichever
 * answer it gets into the messenger's reply. An empty byte reply stands for not-implemented in
 * both directions.
 */
#include "engine/channels/method_channel.h"

#include <utility>

#include "base/log.h"
#include "engine/channels/standard_codec.h"

namespace quorvel::engine {
namespace {

const LogTag log("[Channels]");

// Answers a call from the other side through the messenger's reply.
class ReplyMethodResult : public MethodResult {
  public:
    ReplyMethodResult(std::string channel, BinaryReply reply)
        : _channel(std::move(channel)), _reply(std::move(reply)) {}

    // An unanswered call would leave the caller waiting for ever.
    ~ReplyMethodResult() override {
        // A result destroyed unanswered was dropped by the handler; the empty reply reaches the
        // caller as notImplemented.
        if (!answered()) {
            log.line("A call on " + _channel + " was never answered");
            _reply({});
        }
    }

  protected:
    void onSuccess(const EncodableValue& result) override {
        try {
            _reply(StandardCodec::encodeSuccessEnvelope(result));
        } catch (const CodecError& failure) {
            log.line("Could not encode a result on " + _channel + ": " + failure.what());
            // The fallback envelope carries only the failure text, so it does not depend on the
            // value that failed to encode.
            _reply(StandardCodec::encodeErrorEnvelope({"ENCODING_FAILED", failure.what(), {}}));
        }
    }

    void onError(const MethodError& error) override {
        try {
            _reply(StandardCodec::encodeErrorEnvelope(error));
        } catch (const CodecError& failure) {
            log.line("Could not encode an error on " + _channel + ": " + failure.what());
            // Retried without details, since code and message are plain strings at depth 1 and
            // stay within the nesting limit.
            _reply(StandardCodec::encodeErrorEnvelope({error.code, error.message, {}}));
        }
    }

    void onNotImplemented() override { _reply({}); }

  private:
    std::string _channel;
    BinaryReply _reply;
};

// Gives exactly one answer per reply: empty bytes mean the other side had no handler, undecodable
// bytes become MALFORMED_REPLY, and otherwise the envelope's success or error is passed on.
void deliverReply(MethodResult& result, const std::string& channel, const ByteBuffer& reply) {
    if (reply.empty()) {
        result.notImplemented();
        return;
    }
    EnvelopeContent content;
    try {
        content = StandardCodec::decodeEnvelope(reply);
    } catch (const CodecError& failure) {
        log.line("Malformed reply on " + channel + ": " + failure.what());
        result.error("MALFORMED_REPLY", failure.what());
        return;
    }
    if (const auto* error = std::get_if<MethodError>(&content)) {
        result.error(error->code, error->message, error->details);
    } else {
        result.success(std::get<EncodableValue>(content));
    }
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)) {}

// Clears the name only when this channel set a handler, so a channel used only to invoke never
// removes a handler that another object set.
MethodChannel::~MethodChannel() {
    if (_hasHandler) {
        _messenger.setMessageHandler(_name, {});
    }
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result) {
    ByteBuffer message = StandardCodec::encodeMethodCall({method, arguments});
    BinaryReply reply;
    if (result) {
        // Held in a shared_ptr because the reply function must be copyable, which a unique_ptr
        // capture would prevent.
        reply = [result = std::shared_ptr<MethodResult>(std::move(result)), channel = _name](
                    const ByteBuffer& bytes) { deliverReply(*result, channel, bytes); };
    }
    _messenger.send(_name, std::move(message), std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    _hasHandler = static_cast<bool>(handler);
    if (!handler) {
        _messenger.setMessageHandler(_name, {});
        return;
    }
    _messenger.setMessageHandler(_name, [channel = _name, handler = std::move(handler)](
                                            const ByteBuffer& message, BinaryReply reply) {
        // Created before decoding, so a malformed call is still answered through it exactly once.
        auto result = std::make_unique<ReplyMethodResult>(channel, std::move(reply));
        MethodCall call;
        try {
            call = StandardCodec::decodeMethodCall(message);
        } catch (const CodecError& failure) {
            log.line("Malformed method call on " + channel + ": " + failure.what());
            result->error("MALFORMED_CALL", failure.what());
            return;
        }
        // Ownership of the result passes to the handler; dropping it unanswered triggers the empty
        // reply in its destructor.
        handler(call, std::move(result));
    });
}

}  // namespace quorvel::engine

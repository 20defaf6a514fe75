#include "engine/channels/messenger_pair.h"

#include <map>
#include <utility>

#include "base/log.h"

namespace quorvel::engine {
namespace {

const LogTag log("[Channels]");

// The handlers one endpoint set, by channel name.
using HandlerTable = std::map<std::string, BinaryMessageHandler>;

}  // namespace

struct MessengerPair::Link : std::enable_shared_from_this<Link> {
    // One side of the link: sends to the peer's handlers, receives through its own.
    class Endpoint : public BinaryMessenger {
      public:
        Endpoint(Link& link, HandlerTable& ownHandlers, HandlerTable& peerHandlers)
            : _link(link), _ownHandlers(ownHandlers), _peerHandlers(peerHandlers) {}

        void send(const std::string& channel, ByteBuffer message, BinaryReply reply) override {
            _link.post([channel, message = std::move(message), reply = std::move(reply),
                        peer = &_peerHandlers](Link& link) {
                link.deliver(*peer, channel, message, reply);
            });
        }

        void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
            if (handler) {
                _ownHandlers[channel] = std::move(handler);
            } else {
                _ownHandlers.erase(channel);
            }
        }

      private:
        Link& _link;
        HandlerTable& _ownHandlers;
        HandlerTable& _peerHandlers;
    };

    explicit Link(TaskRunner& taskRunner) : runner(taskRunner) {}

    // Runs `task` later on the runner, unless the pair is gone by then.
    template <typename Task>
    void post(Task task) {
        runner.postTask([weak = weak_from_this(), task = std::move(task)]() {
            if (auto link = weak.lock()) {
                task(*link);
            }
        });
    }

    void deliver(const HandlerTable& handlers, const std::string& channel,
                 const ByteBuffer& message, const BinaryReply& reply) {
        const auto entry = handlers.find(channel);
        if (entry == handlers.end()) {
            answerOnce(channel, reply)({});
            return;
        }
        // A copy, so the handler may replace or remove itself while it runs.
        const BinaryMessageHandler handler = entry->second;
        handler(message, answerOnce(channel, reply));
    }

    // A reply function that posts the reply to the sender, once.
    BinaryReply answerOnce(const std::string& channel, const BinaryReply& reply) {
        auto answered = std::make_shared<bool>(false);
        return [weak = weak_from_this(), answered, channel, reply](const ByteBuffer& bytes) {
            if (*answered) {
                log.line("Ignored a second reply on " + channel);
                return;
            }
            *answered = true;
            auto link = weak.lock();
            if (link && reply) {
                link->post([reply, bytes](Link&) { reply(bytes); });
            }
        };
    }

    TaskRunner& runner;
    HandlerTable hostHandlers;
    HandlerTable applicationHandlers;
    Endpoint hostEndpoint{*this, hostHandlers, applicationHandlers};
    Endpoint applicationEndpoint{*this, applicationHandlers, hostHandlers};
};

MessengerPair::MessengerPair(TaskRunner& runner) : _link(std::make_shared<Link>(runner)) {}

MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::host() {
    return _link->hostEndpoint;
}

BinaryMessenger& MessengerPair::application() {
    return _link->applicationEndpoint;
}

}  // namespace quorvel::engine

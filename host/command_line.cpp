/*
 * Collects the arguments after the program name and checks each one with Qt's UTF-8 decoder. Any
 * argument that fails becomes an empty string, so every argument keeps its position.
 */
#include "host/command_line.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace quorvel::host {

namespace {

bool isValidUtf8(QByteArrayView bytes) {
    // Stateless, so each argument is judged alone and an incomplete sequence at its end counts as
    // an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

}  // namespace

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        arguments.emplace_back(isValidUtf8(argument) ? std::string(argv[i]) : std::string());
    }
    return arguments;
}

}  // namespace quorvel::host

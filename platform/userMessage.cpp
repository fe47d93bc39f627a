/*
 * Passes each message to one process-wide handler, kept in a function-local static so that it is
 * built on first use, even during static initialisation.
 */
#include "platform/userMessage.h"

#include <cstdio>
#include <utility>

namespace kelvanorix {

namespace {

void printToStandardError(const std::string& text, const std::string& caption) {
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

messageHandler& currentHandler() {
    static messageHandler handler = printToStandardError;
    return handler;
}

} // namespace

void userMessage(const std::string& text, const std::string& caption) {
    currentHandler()(text, caption);
}

messageHandler setMessageHandler(messageHandler handler) {
    // Keeps the stored handler callable: calling an empty std::function throws.
    if (!handler)
        handler = printToStandardError;
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace kelvanorix

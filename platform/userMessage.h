#pragma once

#include <functional>
#include <string>

namespace kelvanorix {

// Every message meant for the user goes through here. The window shows a message box, the
// command line prints "caption: text" to standard error (the default), tests record.
using messageHandler = std::function<void(const std::string& text, const std::string& caption)>;

void userMessage(const std::string& text, const std::string& caption);

// Installs a handler and returns the previous one; an empty handler restores the default.
messageHandler setMessageHandler(messageHandler handler);

} // namespace kelvanorix

#pragma once

#include <stdexcept>
#include <string>

/// The system's own exceptions: those that reach the default error report of
/// the windows, which shows Message() followed by ".". Messages are UTF-8 and
/// kept whole: a text quoted in one may hold a zero byte, which what() would
/// cut short.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message)
        : std::runtime_error(Message), FMessage(Message) {}
    const std::string& Message() const { return FMessage; }

private:
    std::string FMessage;
};

/// A value text that is not an integer: "'%s' は整数ではありません".
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

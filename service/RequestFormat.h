#pragma once
// Request texts of the service calls: a format from the address builders with
// its "%s" and "%d" filled in order, within the size of the request buffers.
#include <cstddef>
#include <initializer_list>
#include <string>

// A GET address and most form bodies go into a buffer of 8000 bytes.
constexpr std::size_t kMaxRequestLength = 7998;
// The branch leave-message body goes into one of 20000 bytes.
constexpr std::size_t kMaxLongBodyLength = 19998;

struct RequestArg {
    RequestArg(const std::string& value) : text(value) {}
    RequestArg(const char* value) : text(value) {}
    RequestArg(int value) : text(std::to_string(value)) {}
    std::string text;
};

// Each "%s" or "%d" of format takes the next argument, "%%" gives "%", and any
// other text is copied, so a value is never read as a format. False when the
// result would be longer than maxLength: a request is never sent cut.
bool FormatRequest(std::string& out, const std::string& format,
                   std::initializer_list<RequestArg> args,
                   std::size_t maxLength = kMaxRequestLength);

// ANSI text as UTF-8 (the code page of every request value that is text).
std::string ToUtf8(const std::string& ansi);

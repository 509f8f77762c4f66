#pragma once
// Escapes of request values and of message texts. Texts are ANSI (GBK) unless
// stated; the message escapes work character by character, so the second byte
// of a double-byte character is never taken for an ASCII character.
#include <string>

// Every byte but an ASCII letter or digit as "%XX" (upper-case hex).
std::string UrlEscape(const std::string& text);
// Only "&" and "+" as "%26" and "%2B"; every other byte copied.
std::string EscapeAmpPlus(const std::string& text);
// For values that go raw into a query (ids, file names from the server):
// only blank, "#", "%", "&", "+" and "?" as "%XX"; ordinary ids are unchanged.
std::string EscapeQueryValue(const std::string& text);

// The nine message escapes: ? " ' % & \ / < > to their escaped forms, in this
// order; and back, in the same order.
std::string EncodeMessageText(const std::string& text);
std::string DecodeMessageText(const std::string& text);

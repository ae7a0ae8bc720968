#pragma once

#include <netinet/in.h>

#include <ctime>
#include <string>
#include <string_view>

namespace orvane {

// "[192.168.0.7 - 2001/6/29@9:5:3] \"GET / HTTP/1.0\"\r\n". The line never passes 999
// characters: a long request line is cut (never inside a character), and the closing quote
// and line end are always there. A request line whose bytes are strictly valid UTF-8 is shown
// decoded; control characters (C0, DEL and C1) are written as '?'.
std::u16string FormatAccessLine(const sockaddr_in& peer, const std::tm& localTime,
                                std::u16string_view requestLine);

}  // namespace orvane

#pragma once
// Status lines and header lines. The block holds the head as it goes on the wire, in
// ISO-8859-1: each appender adds exactly one line ending in "\r\n", writing any character
// the code page cannot hold as '?'; SendHeaders adds the empty line and sends the block.
//
// Values never carry control characters (U+0000..U+001F, U+007F): they are written as '?',
// so nothing taken from a request can split a response.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/CTcpSocket.h"
#include "server/HttpDate.h"

namespace orvane {

void AppendStatusLine(std::string& block, int code);
void AppendDateHeader(std::string& block, const HttpDate& date);
void AppendServerHeader(std::string& block, std::u16string_view server);
void AppendAllowHeader(std::string& block);
void AppendLastModifiedHeader(std::string& block, const HttpDate& date);
void AppendAuthenticateHeader(std::string& block, std::u16string_view realm);
void AppendLocationHeader(std::string& block, std::u16string_view location);
void AppendContentLengthHeader(std::string& block, int64_t length);
void AppendContentTypeHeader(std::string& block, std::u16string_view contentType);

// Every answer's block opens and closes the same way. Open: the status line, Date, Server
// and Allow; the answer's own headers follow. Close: Content-Length, Content-Type and the
// empty line, giving the bytes on the wire.
std::string OpenAnswerBlock(int code, const HttpDate& date, std::u16string_view server);
const std::string& CloseAnswerBlock(std::string& block, int64_t length,
                                    std::u16string_view contentType);

// The whole head: the block with the empty line added.
const std::string& HeaderBytes(std::string& block);
// With `bodyFollows`, the head waits for the body's first bytes to share their packets.
bool SendHeaders(std::string& block, CTcpSocket& socket, bool bodyFollows = false);
bool SendHeaderBytes(const std::string& bytes, CTcpSocket& socket, bool bodyFollows = false);

}  // namespace orvane

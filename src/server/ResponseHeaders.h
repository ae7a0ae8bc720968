#pragma once
// Status lines and header lines. Each appender adds exactly one line ending in "\r\n";
// SendHeaders adds the empty line and sends the block in the wire's code page.
//
// Values never carry control characters (U+0000..U+001F, U+007F): they are written as '?',
// so nothing taken from a request can split a response.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/CTcpSocket.h"
#include "server/HttpDate.h"

namespace orvane {

void AppendStatusLine(std::u16string& block, int code);
void AppendDateHeader(std::u16string& block, const HttpDate& date);
void AppendServerHeader(std::u16string& block, std::u16string_view server);
void AppendAllowHeader(std::u16string& block);
void AppendLastModifiedHeader(std::u16string& block, const HttpDate& date);
void AppendAuthenticateHeader(std::u16string& block, std::u16string_view realm);
void AppendLocationHeader(std::u16string& block, std::u16string_view location);
void AppendContentLengthHeader(std::u16string& block, int64_t length);
void AppendContentTypeHeader(std::u16string& block, std::u16string_view contentType);

// Every answer's block opens and closes the same way. Open: the status line, Date, Server
// and Allow; the answer's own headers follow. Close: Content-Length, Content-Type and the
// empty line, giving the bytes on the wire.
std::u16string OpenAnswerBlock(int code, const HttpDate& date, std::u16string_view server);
std::string CloseAnswerBlock(std::u16string& block, int64_t length,
                             std::u16string_view contentType);

// The block as bytes on the wire: the block, the empty line, in ISO-8859-1.
std::string HeaderBytes(std::u16string& block);
// With `bodyFollows`, the head waits for the body's first bytes to share their packets.
bool SendHeaders(std::u16string& block, CTcpSocket& socket, bool bodyFollows = false);
bool SendHeaderBytes(const std::string& bytes, CTcpSocket& socket, bool bodyFollows = false);

}  // namespace orvane

#pragma once
// Why a server could not start, in words a person can act on, for the console and the
// window alike. The log line of the failure stays as the engine writes it.

#include <cstdint>
#include <string>

namespace orvane {

// `error` is CHttpServer::GetStartError(), `port` the port that was asked for.
std::string StartFailureText(int error, uint16_t port);

}  // namespace orvane

#pragma once
// A listening socket on all addresses (as the server binds), so that binding its port fails.

#include <cstdint>

namespace orvane::test {

class PortHolder {
  public:
    PortHolder();
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    uint16_t Port() const { return port; }  // 0 when no port could be held

  private:
    int descriptor = -1;
    uint16_t port = 0;
};

}  // namespace orvane::test

#pragma once

#include <string>

namespace Game::Net {

enum class AddressFamily { InterNetwork, InterNetworkV6 };

// Chooses the address family for the game server. Platforms that reach IPv4 servers only through IPv6
// answer a synthesised address; this one has no such service and keeps the host on IPv4.
class IPv6SupportMidleware {
public:
    IPv6SupportMidleware() = delete;

    // Outputs preset to serverIp and IPv4; replaced when the platform answers "<address>&&ipv6".
    static void GetIPType(const std::string& serverIp, const std::string& serverPorts,
                          std::string& newServerIp, AddressFamily& mIPType);
    // "<address>&&<ipv4|ipv6>".
    static std::string GetIPv6(const std::string& mHost, const std::string& mPort);
};

} // namespace Game::Net

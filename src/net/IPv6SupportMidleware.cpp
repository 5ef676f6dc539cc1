/*
 * Asks GetIPv6 for an answer made of an address and a family tag, and turns it into the address
 * and family to connect with. The answer built here tags the host as ipv4, so a plain host name or
 * address keeps the preset outputs.
 */
#include "net/IPv6SupportMidleware.h"

#include "engine/core/Debug.h"

#include <exception>
#include <vector>

namespace Game::Net {

std::string IPv6SupportMidleware::GetIPv6(const std::string& mHost, const std::string& /*mPort*/) {
    return mHost + "&&ipv4";
}

void IPv6SupportMidleware::GetIPType(const std::string& serverIp, const std::string& serverPorts,
                                     std::string& newServerIp, AddressFamily& mIPType) {
    // Set before the try, so an empty answer or an exception leaves the IPv4 result in place.
    newServerIp = serverIp;
    mIPType = AddressFamily::InterNetwork;
    try {
        const std::string answer = GetIPv6(serverIp, serverPorts);
        if (answer.empty()) return;
        std::vector<std::string> parts;
        for (std::size_t from = 0;;) {
            const std::size_t at = answer.find("&&", from);
            parts.push_back(answer.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            // Steps over the two-character separator: "h&&ipv4" splits into "h" and "ipv4".
            from = at + 2;
        }
        if (parts.size() >= 2 && parts[1] == "ipv6") {
            newServerIp = parts[0];
            mIPType = AddressFamily::InterNetworkV6;
        }
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("GetIPv6 error:") + e.what());
    }
}

} // namespace Game::Net

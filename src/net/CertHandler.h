#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Game {

// Decides whether a web request accepts a server certificate: a chain to the system's trusted roots, the
// validity period, and the host name when one is known.
class CertHandler {
public:
    CertHandler() = default;
    explicit CertHandler(std::string host) : hostName(std::move(host)) {}

    // `certificateData`: the server certificate in DER (or PEM), optionally followed by its intermediates.
    bool ValidateCertificate(std::span<const std::uint8_t> certificateData) const;

    std::string hostName;
};

} // namespace Game

/*
 * Checks a server certificate with OpenSSL against the system's default certificate locations. The
 * data is first split into certificates: the first is the one judged, the others help to build its
 * chain. A host name, when set, is added to the verification parameters before the verification
 * runs. Failures give false, and owning pointers release the OpenSSL objects on each return path.
 */
#include "net/CertHandler.h"

#include "engine/core/Debug.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

namespace Game {

namespace {

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    // Frees the stack and drops one reference on each certificate in it, so the stack must own a
    // reference to whatever is pushed.
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// Every certificate in the data: DER ones back to back, or PEM blocks.
std::vector<Owned<X509>> ReadCertificates(std::span<const std::uint8_t> data) {
    std::vector<Owned<X509>> out;
    static constexpr char pem[] = "-----BEGIN";
    // Ten characters are compared, without the array's closing NUL. Data that does not begin with
    // them is parsed as DER, so text ahead of the first PEM block would keep it from being
    // recognised.
    if (data.size() >= sizeof pem - 1 && std::equal(pem, pem + sizeof pem - 1, data.begin())) {
        Owned<BIO> bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
            out.emplace_back(cert);
        return out;
    }
    const unsigned char* p = data.data();
    const unsigned char* end = data.data() + data.size();
    while (p < end) {
        // On success d2i_X509 moves p past the certificate it parsed, which is what advances the
        // loop. At the first bytes that do not parse, the loop stops and keeps the certificates
        // found so far.
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(end - p));
        if (!cert) break;
        out.emplace_back(cert);
    }
    return out;
}

} // namespace

bool CertHandler::ValidateCertificate(std::span<const std::uint8_t> certificateData) const {
    std::vector<Owned<X509>> certs = ReadCertificates(certificateData);
    if (certs.empty()) {
        Engine::Debug::LogWarning("CertHandler: no certificate in the data");
        return false;
    }
    Owned<X509_STORE> store(X509_STORE_new());
    Owned<X509_STORE_CTX> context(X509_STORE_CTX_new());
    Owned<STACK_OF(X509)> chain(sk_X509_new_null());
    if (!store || !context || !chain || X509_STORE_set_default_paths(store.get()) != 1) return false;
    // Starts at 1 because certificate 0 is the one being verified. The extra reference is needed
    // since both the vector and the stack release each certificate when they go.
    for (std::size_t i = 1; i < certs.size(); ++i)
        if (X509_up_ref(certs[i].get()) == 1) sk_X509_push(chain.get(), certs[i].get());
    if (X509_STORE_CTX_init(context.get(), store.get(), certs[0].get(), chain.get()) != 1) return false;
    // A name OpenSSL refuses (an embedded NUL) would leave the check without a host: refused instead.
    if (!hostName.empty() && X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context.get()),
                                                         hostName.data(), hostName.size()) != 1) {
        Engine::Debug::LogWarning("CertHandler: the host name cannot be checked: it holds a NUL");
        return false;
    }
    // Only 1 means verified; 0 and negative results both lead to the rejection below.
    if (X509_verify_cert(context.get()) == 1) return true;
    Engine::Debug::LogWarningFormat("CertHandler: certificate rejected: {}",
                                    X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
    return false;
}

} // namespace Game

#include "udbCrypt.h"

#include <cstring>
#include <stdexcept>

#include <nettle/sha1.h>

namespace udb {

namespace {

constexpr std::string_view kWeakKey =
    "Qm7#vTz2!pLx9@Hc4$Nw8%Rb1^Ky6&Fd3*Jg5(Ms0)Ve7-Ua2+Wo9=Ti4[Ey1]Gh8{Cn6}~";
static_assert(kWeakKey.size() == 71);

constexpr std::string_view kStrongDefaultKey = "Skylore#Udb!14";
static_assert(kStrongDefaultKey.size() == 14);

std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

} // namespace

std::span<const uint8_t> BuiltInWeakKey() {
    return AsBytes(kWeakKey);
}
std::span<const uint8_t> DefaultStrongKey() {
    return AsBytes(kStrongDefaultKey);
}

void TWeakCipher::SetKey(std::span<const uint8_t> key) {
    if (key.empty())
        throw std::invalid_argument("the key is empty");
    FKey.assign(key.begin(), key.end());
}

void TWeakCipher::Apply(std::span<uint8_t> page, uint32_t tableId) const {
    const size_t step = (tableId & 0x64u) + 1;
    const size_t length = FKey.size();
    size_t k = 0;
    for (uint8_t& b : page) {
        b ^= FKey[k];
        k += step;
        while (k >= length) // the step may exceed the key length
            k -= length;
    }
}

void TStrongCipher::SetKey(std::span<const uint8_t> key) {
    if (key.empty())
        throw std::invalid_argument("the key is empty");
    if (key.size() > kMaxKeyBytes)
        throw std::invalid_argument("the key is longer than 448 bits");
    // The return value only reports a weak key, which published Blowfish
    // accepts like any other.
    (void)blowfish_set_key(&FContext, key.size(), key.data());
    uint8_t ones[8];
    std::memset(ones, 0xFF, sizeof ones);
    blowfish_encrypt(&FContext, 8, FInitialRegister.data(), ones);
    FHasKey = true;
}

void TStrongCipher::Clear() {
    std::memset(&FContext, 0, sizeof FContext);
    FInitialRegister.fill(0);
    FHasKey = false;
}

void TStrongCipher::Encipher(std::span<uint8_t> page) const {
    std::array<uint8_t, 8> reg = FInitialRegister;
    uint8_t out[8];
    for (uint8_t& b : page) {
        blowfish_encrypt(&FContext, 8, out, reg.data());
        b ^= out[0];
        std::memmove(reg.data(), reg.data() + 1, 7);
        reg[7] = b;
    }
}

void TStrongCipher::Decipher(std::span<uint8_t> page) const {
    std::array<uint8_t, 8> reg = FInitialRegister;
    uint8_t out[8];
    for (uint8_t& b : page) {
        blowfish_encrypt(&FContext, 8, out, reg.data());
        uint8_t cipherByte = b;
        b ^= out[0];
        std::memmove(reg.data(), reg.data() + 1, 7);
        reg[7] = cipherByte;
    }
}

std::array<uint8_t, 20> Sha1Digest(std::span<const uint8_t> data) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.size(), data.data());
    std::array<uint8_t, 20> digest{};
    sha1_digest(&ctx, digest.size(), digest.data());
    return digest;
}

std::array<uint8_t, 20> PasswordDigest(std::span<const uint8_t> password) {
    if (password.empty())
        return {};
    return Sha1Digest(password);
}

} // namespace udb

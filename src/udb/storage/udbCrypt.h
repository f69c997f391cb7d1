// Page ciphers and the password digest.
//
// Pages of tables that ask for it are enciphered one page at a time, each page
// on its own, so that any page can be read without its neighbours:
//  - the weak cipher XORs each byte with a key byte, stepping through the key by
//    an amount that depends on the table id;
//  - the strong cipher is Blowfish in 8-bit cipher-feedback mode, restarting
//    from the same register for every page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nettle/blowfish.h>

namespace udb {

// Bits of the cache and cipher flags carried by every read and write.
constexpr uint32_t kFlagCached = 1;
constexpr uint32_t kFlagWeakCipher = 2;
constexpr uint32_t kFlagStrongCipher = 4;

// The fixed XOR key of the weak cipher (71 printable ASCII characters).
std::span<const uint8_t> BuiltInWeakKey();
// The strong cipher's key for a database without a password (14 printable
// ASCII characters).
std::span<const uint8_t> DefaultStrongKey();

class TWeakCipher {
public:
    // Any key of at least one byte. Throws std::invalid_argument for an empty key.
    void SetKey(std::span<const uint8_t> key);
    bool HasKey() const { return !FKey.empty(); }
    void Clear() { FKey.clear(); }

    // XORs the page in place; the same call enciphers and deciphers. The key
    // index starts at 0 for every page and advances by (table id AND 0x64) + 1.
    void Apply(std::span<uint8_t> page, uint32_t tableId) const;

private:
    std::vector<uint8_t> FKey;
};

class TStrongCipher {
public:
    static constexpr size_t kMaxKeyBytes = 56; // 448 bits

    // Runs the Blowfish key schedule. Throws std::invalid_argument for an empty
    // key or one longer than 448 bits.
    void SetKey(std::span<const uint8_t> key);
    bool HasKey() const { return FHasKey; }
    void Clear();

    void Encipher(std::span<uint8_t> page) const;
    void Decipher(std::span<uint8_t> page) const;

private:
    blowfish_ctx FContext{};
    std::array<uint8_t, 8> FInitialRegister{};
    bool FHasKey = false;
};

// SHA-1 (FIPS 180-1) of a byte string.
std::array<uint8_t, 20> Sha1Digest(std::span<const uint8_t> data);

// The digest stored for a database password: SHA-1 of its bytes, or twenty
// zero bytes for an empty password.
std::array<uint8_t, 20> PasswordDigest(std::span<const uint8_t> password);

} // namespace udb

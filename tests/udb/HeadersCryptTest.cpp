// Checksums, the fixed headers, the page ciphers and the password digest.
#include "Crc32.h"
#include "UdbTestSupport.h"
#include "udbCrypt.h"
#include "udbHeaders.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace udb;

namespace {

std::span<const uint8_t> Bytes(const char* s) {
    return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)};
}

std::string Hex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TDatabaseHeader SampleHeader() {
    TDatabaseHeader h;
    h.DatabaseName = u"log.udb";
    h.OsDescription = u"XX:  0.6.1.0  ";
    h.CreationDate = 45000.5;
    h.UserName = u"pilot";
    h.SortOrder = 1;
    h.ProtectionLevel = 2;
    return h;
}

} // namespace

TEST(Crc32, MatchesTheStandardCheckValue) {
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
}

TEST(DatabaseHeader, EncodesFieldsAtTheirOffsets) {
    auto bytes = SampleHeader().Encode();
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    EXPECT_EQ(udbtest::ReadLE16(b, 0), 1);
    EXPECT_EQ(b[2], 'l');
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[204], '1');
    EXPECT_EQ(b[206], '.');
    EXPECT_EQ(udbtest::ReadLE32(b, 200), 1u);
    EXPECT_EQ(udbtest::ReadLE32(b, 246), 2u);
    // The checksum covers the bytes 0..255 followed by the header with a zero checksum field.
    std::vector<uint8_t> input(256);
    std::iota(input.begin(), input.end(), 0);
    std::vector<uint8_t> copy = b;
    copy[250] = copy[251] = copy[252] = copy[253] = 0;
    input.insert(input.end(), copy.begin(), copy.end());
    EXPECT_EQ(udbtest::ReadLE32(b, 250), Crc32(input));

    TDatabaseHeader back = TDatabaseHeader::DecodeChecked(bytes, "test");
    EXPECT_EQ(back.DatabaseName, u"log.udb");
    EXPECT_EQ(back.UserName, u"pilot");
    EXPECT_EQ(back.CreationDate, 45000.5);
    EXPECT_EQ(back.Version, u"1.50.03");
}

TEST(DatabaseHeader, LongTextsAreCutToOneUnitLessThanTheirCapacity) {
    TDatabaseHeader h = SampleHeader();
    h.DatabaseName = std::u16string(40, u'a');
    h.Version = std::u16string(25, u'9');
    auto back = TDatabaseHeader::Decode(h.Encode());
    EXPECT_EQ(back.DatabaseName.size(), 29u);
    EXPECT_EQ(back.Version.size(), 19u);
}

TEST(DatabaseHeader, DamagedOrNewerHeadersAreRefused) {
    auto good = SampleHeader().Encode();
    auto flipped = good;
    flipped[10] ^= 0x01;
    EXPECT_UDB_ERROR(TDatabaseHeader::DecodeChecked(flipped, "t"), 8961, "");
    auto badSum = good;
    badSum[251] ^= 0x80;
    EXPECT_UDB_ERROR(TDatabaseHeader::DecodeChecked(badSum, "t"), 8961, "");

    TDatabaseHeader newer = SampleHeader();
    newer.Version = u"1.50.04";
    EXPECT_UDB_ERROR(TDatabaseHeader::DecodeChecked(newer.Encode(), "t"), 12041,
                     "Current database disk format is 1.50.04");
    newer.Version = u"2.10.02";
    EXPECT_NO_THROW(TDatabaseHeader::DecodeChecked(newer.Encode(), "t"));
}

TEST(DatabaseHeader, VersionTextSplitsIntoThreeNumbers) {
    struct {
        std::u16string text;
        int major, minor, format;
    } cases[] = {{u"1.50.03", 1, 50, 3}, {u"1.2", 1, 2, 0}, {u"", 0, 0, 0}, {u"x.5.99999999", 0, 5, 1000000}};
    for (const auto& c : cases) {
        auto v = SplitVersion(c.text);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.DiskFormat, c.format);
    }
}

TEST(SecurityHeader, ChecksPasswordDigestAndChecksum) {
    TSecurityHeader h;
    h.WrittenAt = 45123.25;
    h.PasswordDigest = PasswordDigest(Bytes("secret1"));
    auto bytes = h.Encode();
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    EXPECT_EQ(udbtest::ReadLE32(b, 0), 40u);
    EXPECT_EQ(udbtest::ReadLE16(b, 12), 1);
    EXPECT_EQ(udbtest::ReadLE16(b, 14), 1);
    std::vector<uint8_t> zeroed = b;
    zeroed[36] = zeroed[37] = zeroed[38] = zeroed[39] = 0;
    EXPECT_EQ(udbtest::ReadLE32(b, 36), Crc32(zeroed));

    EXPECT_NO_THROW(TSecurityHeader::DecodeChecked(bytes, Bytes("secret1")));
    EXPECT_UDB_ERROR(TSecurityHeader::DecodeChecked(bytes, Bytes("secret2")), 8451,
                     "The MasterKey is incorrect");
    EXPECT_UDB_ERROR(TSecurityHeader::DecodeChecked(bytes, {}), 8451, "The MasterKey is incorrect");
    auto damaged = bytes;
    damaged[20] ^= 0xFF;
    EXPECT_UDB_ERROR(TSecurityHeader::DecodeChecked(damaged, Bytes("secret1")), 8451,
                     "The Security Header CRC is incorrect");
}

TEST(SecurityHeader, EmptyPasswordHasAZeroDigest) {
    auto digest = PasswordDigest({});
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](uint8_t b) { return b == 0; }));
}

TEST(GlobalHeader, ItemsAreCheckedAndOnlyChangesMakeItDirty) {
    TGlobalHdr h;
    h.SetItem(gh::FirstMapPage, 0);
    EXPECT_FALSE(h.Dirty());
    h.SetItem(gh::FirstMapPage, 20480);
    EXPECT_TRUE(h.Dirty());
    EXPECT_EQ(h.GetItem(gh::FirstMapPage), 20480);
    EXPECT_EQ(h.Bytes()[20], 0x00);
    EXPECT_EQ(h.Bytes()[21], 0x50);
    for (uint32_t offset : {0u, 125u, 128u, 1000u})
        EXPECT_UDB_ERROR(h.GetItem(offset), 8581, "DB Header. Item offset is out of range");
}

TEST(Sha1, MatchesPublishedVectors) {
    EXPECT_EQ(Hex(Sha1Digest(Bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Hex(Sha1Digest({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(WeakCipher, StepDependsOnTableIdBitsAndRoundTrips) {
    TWeakCipher cipher;
    cipher.SetKey(BuiltInWeakKey());
    EXPECT_EQ(BuiltInWeakKey().size(), 71u);
    std::vector<uint8_t> plain(4096);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    auto forTable = [&](uint32_t id) {
        auto page = plain;
        cipher.Apply(page, id);
        return page;
    };
    EXPECT_EQ(forTable(1), forTable(3)); // both step 1
    EXPECT_NE(forTable(1), forTable(4)); // step 1 against step 5
    auto page = forTable(4);
    auto key = BuiltInWeakKey();
    EXPECT_EQ(page[0], plain[0] ^ key[0]);
    EXPECT_EQ(page[1], plain[1] ^ key[5]);
    EXPECT_EQ(page[15], plain[15] ^ key[(15 * 5) % 71]);
    cipher.Apply(page, 4);
    EXPECT_EQ(page, plain);
    EXPECT_THROW(cipher.SetKey({}), std::invalid_argument);
}

TEST(StrongCipher, BlowfishMatchesPublishedVectors) {
    // Eric Young's vectors: key 0x00*8 with plaintext 0x00*8, and the
    // variable-key vector with a one-byte key.
    blowfish_ctx ctx;
    uint8_t zero[8] = {};
    uint8_t out[8];
    blowfish_set_key(&ctx, 8, zero);
    blowfish_encrypt(&ctx, 8, out, zero);
    EXPECT_EQ(Hex(out), "4ef997456198dd78");
    uint8_t key1[1] = {0xF0};
    uint8_t plain[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    blowfish_set_key(&ctx, 1, key1);
    blowfish_encrypt(&ctx, 8, out, plain);
    EXPECT_EQ(Hex(out), "f9ad597c49db005e");
}

TEST(StrongCipher, PagesAreEncipheredIndependentlyInByteFeedback) {
    TStrongCipher cipher;
    cipher.SetKey(Bytes("secret1"));
    std::vector<uint8_t> a(4096, 0x41);
    std::vector<uint8_t> b = a;
    b[1] = 0x00;
    auto ea = a, eb = b;
    cipher.Encipher(ea);
    cipher.Encipher(eb);
    EXPECT_EQ(ea[0], eb[0]); // the first byte depends only on the key and the first plain byte
    EXPECT_NE(ea, a);
    EXPECT_NE(std::vector<uint8_t>(ea.begin() + 2, ea.end()), std::vector<uint8_t>(eb.begin() + 2, eb.end()));
    auto again = a;
    cipher.Encipher(again);
    EXPECT_EQ(again, ea); // the register restarts for every page
    // First byte by hand: E(E(FF..FF))[0] XOR plain[0].
    blowfish_ctx ctx;
    blowfish_set_key(&ctx, 7, reinterpret_cast<const uint8_t*>("secret1"));
    uint8_t reg[8];
    std::memset(reg, 0xFF, 8);
    blowfish_encrypt(&ctx, 8, reg, reg);
    uint8_t out[8];
    blowfish_encrypt(&ctx, 8, out, reg);
    EXPECT_EQ(ea[0], 0x41 ^ out[0]);
    cipher.Decipher(ea);
    EXPECT_EQ(ea, a);

    TStrongCipher other;
    other.SetKey(DefaultStrongKey());
    EXPECT_EQ(DefaultStrongKey().size(), 14u);
    auto ec = a;
    other.Encipher(ec);
    EXPECT_NE(ec, again);
}

TEST(StrongCipher, KeyLengthIsLimitedTo448Bits) {
    TStrongCipher cipher;
    std::vector<uint8_t> key56(56, 'k'), key57(57, 'k');
    EXPECT_NO_THROW(cipher.SetKey(key56));
    EXPECT_THROW(cipher.SetKey(key57), std::invalid_argument);
    EXPECT_THROW(cipher.SetKey({}), std::invalid_argument);
}

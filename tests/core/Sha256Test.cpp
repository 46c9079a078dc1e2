// SHA-256 against the standard's examples and the system's sha256sum, at the
// lengths where the padding changes shape (55, 56 and 64 bytes) and for a
// whole frame file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Sha256.h"

namespace {

std::string Hash(const std::string& text) {
  return Sha256Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Sha256Test, StandardExamples) {
  EXPECT_EQ(Hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hash(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the block and padding edges, against sha256sum.
TEST(Sha256Test, AgreesWithSha256sumAtPaddingEdges) {
  for (size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 153618u}) {
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::string path = testing::TempDir() + "sha256_input.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, length, file), length);
    std::fclose(file);
    std::FILE* pipe = popen(("sha256sum " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char expected[65] = {};
    ASSERT_EQ(std::fread(expected, 1, 64, pipe), 64u);
    pclose(pipe);
    EXPECT_EQ(Sha256Hex(data.data(), length), expected) << length << " bytes";
  }
}

}  // namespace

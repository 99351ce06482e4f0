/*
 * Checks base64 decoding from two sides: round trips against an independent encoder, and a table
 * of malformed texts with the exact error each must give. The round trip runs Node as a child
 * process, so it needs `node` on the path, while the fixed tables need nothing outside the test.
 * Decoded bytes are compared as lowercase hex, the form Node prints, so a mismatch stays readable.
 */
#include "fenro_client/api/base64.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fenro {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

// Node's Buffer encodes random buffers of every length from 0 to 300 (several of each); our
// decoder must give the bytes back.
TEST(Base64, DecodesWhatNodeBufferEncodes) {
  const char* script =
      "const c=require('crypto');let o='';"
      "for(let n=0;n<=300;n++)for(let k=0;k<4;k++){const b=c.randomBytes(n);"
      "o+=b.toString('hex')+' '+b.toString('base64')+'\\n';}"
      "process.stdout.write(o)";
  // The script sits in double quotes for the shell, so it may use only single quotes itself and no
  // `$` or backtick.
  std::string command = std::string("node -e \"") + script + "\"";
  // With pclose as the deleter, the child is also reaped when a failed ASSERT returns early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe) << "cannot start node";
  std::string output;
  char buf[65536];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) output.append(buf, n);

  std::istringstream lines(output);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    // For length 0 the line is a lone space: both halves are empty, and the decoder must accept
    // the empty text.
    auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    std::string expected = line.substr(0, space), encoded = line.substr(space + 1);
    auto decoded = base64::decode(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error().to_string();
    EXPECT_EQ(hex(*decoded), expected) << encoded;
    ++checked;
  }
  // popen succeeds even if the shell finds no node, and the loop then sees no lines. The count of
  // 301 lengths times 4 turns that into a failure.
  EXPECT_EQ(checked, 301 * 4);
}

TEST(Base64, RefusesWhatIsNotStrictCanonicalBase64) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The length is judged before the bytes, so the newline in the nine-byte text is reported as a
  // length error. In "QR==", R is 17, binary 010001, and its low four bits belong to no output
  // byte, so they must be zero.
  const Case cases[] = {
      {"QQ", "invalid base64 length 2, not a multiple of 4"},
      {"QQ=", "invalid base64 length 3, not a multiple of 4"},
      {"QR==", "non-canonical base64 trailing bits at offset 1"},
      {"QUJ=", "non-canonical base64 trailing bits at offset 2"},
      {"Q===", "invalid base64 byte 0x3d at offset 1"},
      {"====", "invalid base64 byte 0x3d at offset 0"},
      {"QQ=Q", "invalid base64 byte 0x3d at offset 2"},
      {"AAAA====", "invalid base64 byte 0x3d at offset 4"},
      {"=AAA", "invalid base64 byte 0x3d at offset 0"},
      {"QUJD\nQUJD", "invalid base64 length 9, not a multiple of 4"},
      {"QUJD QUJ", "invalid base64 byte 0x20 at offset 4"},
      {"-_8=", "invalid base64 byte 0x2d at offset 0"},
      {"QUJ\xc3", "invalid base64 byte 0xc3 at offset 3"},
  };
  for (const auto& c : cases) {
    auto r = base64::decode(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind(), FenroError::Kind::Decode);
    EXPECT_EQ(r.error().to_string(), c.error) << c.text;
  }
}

TEST(Base64, PaddedAndEmptyForms) {
  EXPECT_EQ(hex(*base64::decode("")), "");
  EXPECT_EQ(hex(*base64::decode("QQ==")), "41");
  EXPECT_EQ(hex(*base64::decode("QUI=")), "4142");
  EXPECT_EQ(hex(*base64::decode("QUJD")), "414243");
  EXPECT_EQ(hex(*base64::decode("+/+/")), "fbffbf");
}

}  // namespace
}  // namespace fenro

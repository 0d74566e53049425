/*
 * Builds small WAV files in memory and checks what CheckWavHeader accepts, refuses and reports. A
 * Header describes the file, Wav turns it into bytes by way of FormatBody and Chunk, and Check
 * passes the result on as a complete file. The defaults give a valid 16-bit stereo file of 444
 * bytes, so each case states just the fields it changes. Two tests call CheckWavHeader directly,
 * to make the head and the file length differ.
 */
#include "music/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace music {
namespace {

using namespace std::string_literals;

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The cases fill this by position, so the order of the fields matters: {1, 2, 44100, 16, 3} sets a
// block alignment of 3.
struct Header {
  uint16_t encoding = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int blockAlign = -1;  // -1: one frame, as it should be
  uint32_t dataBytes = 400;
  uint32_t samplesPresent = 400;  // bytes of samples actually written
};

// The size field holds the length without the pad byte, which is what the walk over the chunks has
// to allow for.
std::string Chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  Put32(out, static_cast<uint32_t>(body.size()));
  out += body;
  if (body.size() % 2 != 0) out += '\0';
  return out;
}

std::string FormatBody(const Header& h) {
  std::string fmt;
  Put16(fmt, h.encoding);
  Put16(fmt, h.channels);
  Put32(fmt, h.rate);
  // An explicit 0 is written as it stands; a negative value asks for the computed frame, 2 * (16 /
  // 8) = 4 bytes by default.
  const uint32_t align = h.blockAlign >= 0 ? static_cast<uint32_t>(h.blockAlign) : h.channels * (h.bits / 8u);
  // The byte rate fills its place in the layout; the check does not read it.
  Put32(fmt, h.rate * align);
  Put16(fmt, align);
  Put16(fmt, h.bits);
  return fmt;
}

// `before` goes in ahead of the format chunk and has to consist of complete, padded chunks.
std::string Wav(const Header& h, const std::string& before = "") {
  std::string body = "WAVE" + before + Chunk("fmt ", FormatBody(h));
  body += "data";
  // The stated size and the bytes written are independent, so a case can claim 400 bytes and
  // supply 3.
  Put32(body, h.dataBytes);
  body += std::string(h.samplesPresent, '\x11');
  std::string out = "RIFF";
  Put32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

WavCheck Check(const std::string& file) { return CheckWavHeader(file, file.size()); }

TEST(WavHeader, AcceptsTheFormatsThePlayerDecodes) {
  struct Case {
    Header header;
  } const cases[] = {
      {{}},
      {{1, 1, 8000, 8}},
      {{1, 6, 48000, 24}},
      {{1, 8, 96000, 32}},
      {{3, 2, 44100, 32}},
      {{3, 1, 384000, 64}},
      {{6, 1, 8000, 8}},
      {{7, 2, 1000, 8}},
  };
  for (const auto& c : cases) {
    const WavCheck check = Check(Wav(c.header));
    ASSERT_TRUE(check.format) << c.header.encoding << "/" << c.header.channels << "/" << c.header.bits << ": "
                              << check.problem;
    EXPECT_EQ(check.format->channels, c.header.channels);
    EXPECT_EQ(check.format->rate, c.header.rate);
    EXPECT_EQ(check.format->dataBytes, 400u);
    // 12 bytes of RIFF frame, 8 + 16 of format chunk and 8 of data chunk header make 44.
    EXPECT_EQ(check.format->dataOffset, 44u);
  }
}

// Each of these crashed the mixer or asks it for what it cannot do.
TEST(WavHeader, RefusesAHeaderTheMixerWouldChokeOn) {
  // Each case has to fail at the check its text names, and the checks run in order: encoding,
  // channels, rate, bits, block alignment, samples. With 0 bits the computed alignment is 0 as
  // well, yet the bits are reported because they are looked at first.
  struct Case {
    const char* label;
    Header header;
    const char* problem;
  } const cases[] = {
      {"no channels", {1, 0}, "0 channels"},
      {"nine channels", {1, 9}, "9 channels"},
      {"no rate", {1, 2, 0}, "rate of 0 Hz"},
      {"a rate of 500 kHz", {1, 2, 500000}, "rate of 500000 Hz"},
      {"no bits", {1, 2, 44100, 0}, "0 bits"},
      {"12 bits", {1, 2, 44100, 12}, "12 bits"},
      {"16-bit float", {3, 2, 44100, 16}, "16 bits"},
      {"no block", {1, 2, 44100, 16, 0}, "block alignment of 0"},
      {"a block of 3 bytes", {1, 2, 44100, 16, 3}, "block alignment of 3"},
      {"ADPCM", {2, 2, 44100, 4, 2}, "encoding 2"},
      {"no samples", {1, 2, 44100, 16, -1, 0, 0}, "no whole sample frame"},
      {"less than a frame", {1, 2, 44100, 16, -1, 400, 3}, "no whole sample frame"},
  };
  for (const auto& c : cases) {
    const WavCheck check = Check(Wav(c.header));
    EXPECT_FALSE(check.format) << c.label;
    EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.label << ": " << check.problem;
  }
}

TEST(WavHeader, WalksTheChunksBeforeTheSamplesAndTrustsOnlyTheFile) {
  Header h;
  // A tag list of odd length before the format: padded to even.
  const WavCheck tagged = Check(Wav(h, Chunk("LIST", "INFOIART\x05\0\0\0Mika\0"s)));
  ASSERT_TRUE(tagged.format) << tagged.problem;
  // The tag list's body is 17 bytes, 18 with its pad, after 8 bytes of chunk header, so the
  // samples move from 44 to 70.
  EXPECT_EQ(tagged.format->dataOffset, 44u + 8 + 18);

  // A recorder that never finished: the data size runs past the end.
  h.dataBytes = 0xFFFFFFFF;
  const WavCheck unfinished = Check(Wav(h));
  ASSERT_TRUE(unfinished.format) << unfinished.problem;
  EXPECT_EQ(unfinished.format->dataBytes, 400u);

  // The head we read may be shorter than the file.
  const std::string file = Wav(Header{});
  // The 60 bytes hold the 44-byte header and 16 bytes of samples; the count of 400 has to come
  // from the file length of 444.
  const WavCheck head = CheckWavHeader(std::string_view(file).substr(0, 60), file.size());
  ASSERT_TRUE(head.format) << head.problem;
  EXPECT_EQ(head.format->dataBytes, 400u);
}

TEST(WavHeader, RefusesWhatIsNoWaveFile) {
  const std::string good = Wav(Header{});
  std::string badFormatSize = good;
  badFormatSize[16] = '\x7F';  // the format chunk's size, past the end
  // The data chunk is complete, so its place before any format chunk is the reason for the
  // refusal.
  const std::string samplesFirst = "RIFF\x10\0\0\0WAVEdata\x04\0\0\0abcd"s;
  const std::string cases[] = {
      "",
      "RIFF",
      "RIFX\x24\0\0\0WAVE"s,
      "RIFF\x04\0\0\0AVI "s,
      "RIFF\x04\0\0\0WAVE"s,
      good.substr(0, 30),
      badFormatSize,
      samplesFirst,
      "ID3\x03\0\0\0\0\0\0 an MP3 by name only"s,
  };
  for (const auto& file : cases) {
    const WavCheck check = Check(file);
    EXPECT_FALSE(check.format) << file.size() << " bytes";
    EXPECT_FALSE(check.problem.empty());
  }
  // The file's own length counts, not the bytes handed over.
  EXPECT_FALSE(CheckWavHeader(good, 40).format);
}

}  // namespace
}  // namespace music

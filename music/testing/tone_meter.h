// Reads what SDL's disk audio driver wrote (44.1 kHz, 16-bit little-endian
// stereo) and tells, window by window, which of a few tones was heard.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace music::testing {

inline constexpr int kMeterRate = 44100;
inline constexpr int kWindowMs = 50;

// The left channel of a disk-driver file.
inline std::vector<int16_t> ReadLeftChannel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> left;
  unsigned char frame[4];
  while (in.read(reinterpret_cast<char*>(frame), 4)) {
    left.push_back(static_cast<int16_t>(frame[0] | (frame[1] << 8)));
  }
  return left;
}

// The amplitude of `frequency` in a stretch of samples (Goertzel).
inline double ToneAmplitude(const int16_t* samples, size_t count, double frequency) {
  const double w = 2 * M_PI * frequency / kMeterRate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

// Per 50 ms window: the strongest of `tones` when it stands out, else 0
// (silence or something else).
inline std::vector<int> HeardTones(const std::vector<int16_t>& samples, const std::vector<int>& tones) {
  const size_t window = kMeterRate * kWindowMs / 1000;
  std::vector<int> heard;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    int best = 0;
    double bestAmplitude = 1500;  // well above noise, well below the test tones
    for (int tone : tones) {
      const double amplitude = ToneAmplitude(samples.data() + at, window, tone);
      if (amplitude > bestAmplitude) {
        best = tone;
        bestAmplitude = amplitude;
      }
    }
    heard.push_back(best);
  }
  return heard;
}

// The longest stretch, in samples, of [from, to) where no sample reaches
// `level`: a sine of the test tones' loudness passes below it for a sample or
// two at each zero crossing, a gap in the sound for far longer.
inline size_t LongestQuietStretch(const std::vector<int16_t>& samples, size_t from, size_t to, int level = 600) {
  size_t longest = 0;
  size_t run = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i) {
    run = std::abs(samples[i]) < level ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

struct ToneRun {
  int tone;
  int startMs;
  int lengthMs;
};

// Windows of one tone in a row; a single odd window (a tone change falling
// inside it) does not break a run.
inline std::vector<ToneRun> ToneRuns(const std::vector<int>& heard) {
  std::vector<ToneRun> runs;
  for (size_t i = 0; i < heard.size(); ++i) {
    const int start = static_cast<int>(i) * kWindowMs;
    if (!runs.empty() && runs.back().tone == heard[i] &&
        runs.back().startMs + runs.back().lengthMs == start) {
      runs.back().lengthMs += kWindowMs;
    } else {
      runs.push_back({heard[i], start, kWindowMs});
    }
  }
  // Fold away single windows between two runs of the same tone.
  std::vector<ToneRun> folded;
  for (const ToneRun& run : runs) {
    if (folded.size() >= 2 && folded.back().lengthMs <= kWindowMs && folded[folded.size() - 2].tone == run.tone) {
      const int skipped = folded.back().lengthMs;
      folded.pop_back();
      folded.back().lengthMs += skipped + run.lengthMs;
    } else {
      folded.push_back(run);
    }
  }
  return folded;
}

// The runs of sound only (silence left out), shorter ones than `minimumMs`
// dropped.
inline std::vector<ToneRun> Sounds(const std::vector<ToneRun>& runs, int minimumMs = 100) {
  std::vector<ToneRun> sounds;
  for (const ToneRun& run : runs) {
    if (run.tone != 0 && run.lengthMs >= minimumMs) sounds.push_back(run);
  }
  return sounds;
}

inline std::string Describe(const std::vector<ToneRun>& runs) {
  std::string text;
  for (const ToneRun& run : runs) {
    text += std::to_string(run.tone) + "Hz@" + std::to_string(run.startMs) + "+" + std::to_string(run.lengthMs) + " ";
  }
  return text;
}

}  // namespace music::testing

#include "frontend/messages/levels_text.h"

#include <cmath>
#include <cstdio>

#include "frontend/messages/run_warnings.h"
#include "frontend/messages/wav_messages.h"
#include "text/language.h"

namespace quovel {
namespace {

// `x` with `places` decimals and the language's decimal separator; `sign` puts "+" before a
// value that is not negative.
std::string Decimal(double x, int places, bool sign = false) {
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", places, x);
  const std::string s = text;
  const size_t point = s.find('.');
  if (point == std::string::npos)
    return s;
  return Fill(Tr("%s,%s"), {s.substr(0, point), s.substr(point + 1)});
}

// A share of full scale in decibels, two decimals; silence is minus infinity.
std::string Decibels(double share) {
  if (share <= 0)
    return Tr("−∞");
  return Decimal(20 * std::log10(share), 2);
}

// A smallest or largest sample as the file holds it: an integer, or a float's value.
std::string ExtremeText(int64_t value, const WavFormat& f) {
  if (!f.floatSamples)
    return std::to_string(value);
  return Decimal(double(value) / FullScale(32), 6, false);
}

}  // namespace

std::string LevelsText(const std::string& name, const WavLevels& levels) {
  const WavFormat& f = levels.format;
  const uint64_t frames = f.Frames();
  ConvertReport length;  // the duration in the words a conversion's summary uses
  length.format = f;
  length.dataBytes = frames * f.blockAlign;
  std::string text = Fill(f.floatSamples ? Tr("%s: %s Гц, %s %s, %s бит с плавающей точкой; %s\n")
                                         : Tr("%s: %s Гц, %s %s, %s бит; %s\n"),
                          {name, std::to_string(f.sampleRate), std::to_string(f.channels),
                           TrPlural(f.channels, "канал", "канала", "каналов"),
                           std::to_string(f.bitsPerSample), SummaryText(length)});
  for (size_t c = 0; c < levels.channels.size(); ++c) {
    const ChannelLevels& l = levels.channels[c];
    if (frames == 0) {
      text += Fill(Tr("  канал %s: отсчётов нет\n"), {std::to_string(c + 1)});
      continue;
    }
    const int bits = f.bitsPerSample;
    text += Fill(Tr("  канал %s: минимум %s, максимум %s, пик %s дБFS, RMS %s дБFS, "
                    "постоянная составляющая %s, ограниченных отсчётов %s\n"),
                 {std::to_string(c + 1), ExtremeText(l.min, f), ExtremeText(l.max, f),
                  Decibels(PeakShare(l, bits)), Decibels(RmsShare(l, frames, bits)),
                  Decimal(MeanShare(l, frames, bits), 6, true), std::to_string(l.clipped)});
  }
  return text;
}

std::string LevelsFailureText(const std::string& name, const WavLevels& levels) {
  return Fill(Tr("Quovel: %s: %s\n"),
              {name, DescribeWavError(levels.error, levels.systemError, levels.format)});
}

std::string StatsWithoutFilesText() {
  return Tr("Quovel: после --stats нужны имена файлов WAV, например: quovel --stats звук.wav\n");
}

}  // namespace quovel

// Text file of whole numbers -> RIFF WAVE PCM file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/place/file_ops.h"
#include "convert/place/input_spool.h"
#include "convert/read/number_reader.h"
#include "convert/sample_map.h"
#include "wav/wav_header.h"

namespace quovel {

enum class ConvertError {
  kNone,
  kBadQuality,          // quality index outside 0..15
  kBadFormat,           // a format no header can name, or a value width other than 1 to 4
  kInputOpen,           // input cannot be opened for reading
  kInputIsDirectory,    // input names a folder
  kInputRead,           // read error on the input
  kInputNotRewindable,  // a second pass over the input was needed but it cannot be re-read
  kSameFile,            // input and output are one file
  kNoOutputName,        // the output's name is empty
  kUnsafeLink,          // a symbolic link another user planted in a shared folder
  kOutputCreate,        // the output cannot be created or opened for writing
  kOutputNotWav,        // the output is an existing file that is neither empty nor a WAV file
  kTemporaryCreate,     // the temporary file beside the output cannot be created
  kOutputWrite,         // write error part way (a full disk, the file size limit)
  kOutputSync,          // flushing the output to the disk failed
  kOutputClose,         // closing the output failed
  kOutputReplace,       // the finished output could not be moved into place
  kBadByte,             // a byte outside the number grammar
  kLoneSign,            // a sign not directly followed by a digit
  kTooLarge,            // the data would not fit the 32-bit size fields
  kOutOfMemory,         // an allocation failed
  kOutputIsTerminal,    // the output is a terminal
  kOutputNotWritable,   // the output is a descriptor of this process opened for reading only
  kForeignFile,         // a FIFO or file of another user in a shared sticky folder
  kOutputHardLinked,    // the file to replace has other names (hard links)
  kOutputNoReader,      // the output is a FIFO that nobody reads
  kInputSpool,          // an input to be read twice could not be kept (the folder in `folder`)
  kNotFinite,           // inf or nan where readings are read
  kMissingColumn,       // a record without a listed column
  kReadingTooLong,      // a number or record longer than the reader takes (1 MiB)
  kBadReading,          // reading settings that cannot be used (see IsValidReadings())
};

// Everything the caller may want to say about one conversion.
struct ConvertReport {
  ConvertError error = ConvertError::kNone;
  int quality = 0;  // the quality index, or -1 for a format that is none of the sixteen
  QualityFormat format{};
  int valueBytes = 1;  // sample bytes each number gives
  int sysError = 0;    // errno of the failing system call, 0 if none
  std::string call;    // that call, where the reason alone would not say which step failed
  std::string path;    // the file the error concerns
  std::string folder;  // kInputSpool: the temporary folder the input was to be kept in
  // False once a failure may have changed what the output's name held: a device, a pipe or a
  // file reached through a descriptor is written in place, so part of the data went there
  // (only after the whole input was read and found good).
  bool outputKept = true;
  // An existing file was to be replaced: only then is there an old file to speak of.
  bool outputExisted = false;
  // Position of a bad byte or lone sign: input offset from 0, line and column from 1
  // (columns count bytes). Line and column are 0 when the input could not be re-read.
  uint64_t offset = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  uint8_t byte = 0;
  // On success: the sample bytes written, and whether they end in a partial frame.
  uint64_t dataBytes = 0;
  bool partialFrame = false;
  // CRs between digits (not followed by LF) that joined them into one number: how many
  // places, and the input offset of the first.
  uint64_t joinedCrs = 0;
  uint64_t firstJoinedCr = 0;
  // Numbers that do not fit the sample (written as their low bits all the same), and where
  // the first of them is: its input offset, and its line (0 when the input cannot be re-read).
  uint64_t outOfRange = 0;
  uint64_t outOfRangeOffset = 0;
  uint64_t outOfRangeLine = 0;

  // Readings (ConvertReadings()): how they were read and what became of them.
  bool readings = false;
  SampleMap map;       // Reading::kAuto: with the smallest and largest reading found
  size_t columns = 0;  // records: the columns read (0: numbers in file order); set on failure too
  uint64_t readingCount = 0;
  // Readings outside their declared range, clipped to it: how many, where the first is.
  uint64_t clipped = 0;
  uint64_t clippedOffset = 0;
  uint64_t clippedLine = 0;
  bool headerSkipped = false;  // records: a first line with a letter was skipped
  uint64_t headerLine = 0;
  uint8_t separator = 0;  // records: ',', ';', '\t' or ' ' (runs of blanks)
  bool uniform = false;   // Reading::kAuto: every reading the same, so the sound is silence
};

struct ConvertOptions {
  size_t blockSize = size_t{1} << 20;  // input read size; any size >= 1 gives the same bytes
  uint64_t maxDataSize = kMaxDataSize;
  ReadBlockFn readBlock = nullptr;   // nullptr: BestReader()
  const FileOps* fileOps = nullptr;  // nullptr: the real system calls
  // Reader threads: 0 lets the converter choose (several only for a large file on a machine
  // with several processors), 1 reads on the calling thread, more reads each block in that
  // many parts at once. Any choice gives the same bytes and the same report.
  size_t threads = 0;
  // An input that cannot be read twice (a pipe, a terminal) is kept as it is read: up to
  // `spoolMemory` bytes in memory, beyond that in `spoolFolder` ("": TemporaryFolder()).
  size_t spoolMemory = kSpoolMemoryLimit;
  std::string spoolFolder;
};

// Converts `inputPath` into `outputPath` with header row `quality`; each number gives one
// byte, or two with `int16Values`. Returns false on every failure, and then leaves an existing
// output file exactly as it was (unless report->outputKept says otherwise: a device or pipe
// written in place); `report` (optional) says why. Prints nothing and throws nothing.
bool ConvertTextToWav(int quality, const std::string& inputPath, const std::string& outputPath,
                      bool int16Values, ConvertReport* report = nullptr,
                      const ConvertOptions& options = {});

// The same with any format the header can name (IsValidFormat()); each number gives
// `valueBytes` bytes (1 to 4): its low 8, 16, 24 or 32 bits, low byte first. A format that
// is one of the sixteen qualities gives exactly the file of that quality index.
bool ConvertTextToWav(const QualityFormat& format, const std::string& inputPath,
                      const std::string& outputPath, int valueBytes,
                      ConvertReport* report = nullptr, const ConvertOptions& options = {});

// Readings: how the numbers are read and what samples they give, beyond the whole-number
// reading above (convert/read/convert/read/record_reader.h and convert/sample_map.h tell the
// rules).
struct Readings {
  SampleMap map;
  // Records: the 1-based columns to read, one a channel in channel order, each once; empty:
  // the numbers in file order, interleaved as the channels' samples.
  std::vector<int> columns;
};

// The largest column number records may name.
inline constexpr int kMaxColumn = 4096;

// Whether the readings can be written in `format`: a usable map whose sample width is the
// format's bits (32 for float samples), and as many columns as channels, if any.
bool IsValidReadings(const QualityFormat& format, const Readings& readings);

// Converts under `readings`; as the other forms otherwise (the same placement, reports and
// guarantees). Reading::kAuto reads the input twice, so it needs an input that can be re-read.
bool ConvertReadings(const QualityFormat& format, const std::string& inputPath,
                     const std::string& outputPath, const Readings& readings,
                     ConvertReport* report = nullptr, const ConvertOptions& options = {});

}  // namespace quovel

// A video of frames through FFmpeg's libraries (libavcodec, libavformat, libswscale): MP4
// (H.264 High, 4:2:0) that plays while it downloads, WebM (VP9), or lossless Matroska
// (H.264 in RGB, every pixel kept). Each frame is scaled up by a whole factor, pixel for
// pixel, and shown for the frame time; the last one too. Frames are encoded on a thread
// of their own, beside the one that makes them.
#pragma once

#include "base/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TVideoFormat { Mp4, WebM, Mkv };
// Every format, in the order they are offered.
inline constexpr TVideoFormat VideoFormats[] = {TVideoFormat::Mp4, TVideoFormat::WebM,
                                                TVideoFormat::Mkv};

struct TVideoOptions {
    static constexpr int MaxScale = 8;
    static constexpr int MinQuality = 1, MaxQuality = 100;
    // Keeps the 16-dot text sharp and its colours within a few levels.
    static constexpr int DefaultQuality = 48;
    int Scale = 2; // each pixel a block of Scale x Scale
    // Constant quality, from MinQuality (smallest file) to MaxQuality; the lossless
    // format keeps every pixel whatever it says.
    int Quality = DefaultQuality;
};

// The format a file name's extension asks for (.mp4, .webm, .mkv, any case).
std::optional<TVideoFormat> VideoFormatOf(const std::string& name);
// The format's extension, with its dot.
std::string VideoExtensionOf(TVideoFormat format);
// The format's entry of a save dialog's filter: its name for the user, then its pattern.
std::string VideoFilterOf(TVideoFormat format);
// Why the system's FFmpeg cannot make the format (its encoder is missing), or nothing.
std::optional<std::string> VideoUnavailable(TVideoFormat format);

// The size of the frames encoded for a picture of width x height at a scale: scaled, and
// for 4:2:0 padded to even sides.
struct TVideoSize {
    int Width = 0, Height = 0;
};
TVideoSize EncodedVideoSize(TVideoFormat format, int width, int height, int scale);

class TVideoWriter {
  public:
    // A video of frames width x height into the file. A regular file is made seekable
    // (MP4's index moved to the front, Matroska's cues and duration written): the video
    // is made in an unnamed file beside it and copied into it once complete. Anything
    // else is streamed: fragmented MP4, Matroska without cues. Throws Exception when the
    // encoder is missing or cannot start, EOutputError when the file cannot be written.
    TVideoWriter(TOutputFile& file, TVideoFormat format, int width, int height, int frameMs,
                 const TVideoOptions& options);
    // Frames not yet written are dropped.
    ~TVideoWriter();
    TVideoWriter(const TVideoWriter&) = delete;
    TVideoWriter& operator=(const TVideoWriter&) = delete;

    // The next frame: pixels 0xffRRGGBB (QImage's RGB32), rows stride bytes apart, of the
    // writer's size. Throws Exception for another size, and as the constructor does when
    // an earlier frame failed.
    void Add(const std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride);
    // Waits for every frame and ends the video in the file (not yet committed). Throws
    // Exception without frames, and as Add does.
    void Finish();
    int Frames() const { return FrameCount; }

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
    int FrameCount = 0;
};

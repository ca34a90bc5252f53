// A video read back by FFmpeg's own demuxers and decoders, strictly: any damage they can
// detect is an error. For the tests and the benchmark.
#pragma once

#include <QImage>
#include <string>
#include <vector>

struct TVideo {
    std::string Error; // empty when the whole file was read without one
    std::string Codec, Profile;
    int Format = -1; // the decoded frames' AVPixelFormat
    std::vector<QImage> Frames;
    std::vector<long long> StartsMs; // each frame's presentation time
    long long DurationMs = -1;       // the container's
    std::vector<std::string> Boxes;  // an MP4's top-level boxes, in order
};

// Every frame of the file's video as RGB32, converted with the matrix the file names;
// with keepFrames false only counted (Frames stays empty, StartsMs is filled).
TVideo ReadVideo(const std::string& path, bool keepFrames = true);

// Each pixel of the picture a block of scale x scale, on black of the size given.
QImage ScaledBy(const QImage& picture, int scale, QSize size);
// How far a frame's colours are from the picture's (scaled as the frame is): the largest
// difference, in levels of one channel, between the means of a cell (8 x 16 pixels of
// the picture) in the two.
double WorstCellLevels(const QImage& frame, const QImage& scaled, int scale);
// The peak signal-to-noise ratio of a frame against a picture of its size, over the
// three channels, in dB (99 when they are equal).
double Psnr(const QImage& frame, const QImage& picture);

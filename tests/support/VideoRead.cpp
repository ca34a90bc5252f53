/*
 * Decodes a video file to RGB images and measures how close such a frame is to a reference
 * picture. ReadVideo passes each packet from the demuxer through the decoder and, when frames are
 * kept, the colour converter. A failure ends the reading and leaves its text in TVideo::Error, and
 * frames taken before it stay in the result. The MP4 boxes come from a separate plain read of the
 * file. The picture functions read rows as 32-bit QRgb and check neither format nor size, so
 * callers must pass 32-bit images of fitting sizes.
 */
#include "support/VideoRead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The file's top-level MP4 boxes (empty for any other file).
std::vector<std::string> BoxesOf(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    std::vector<std::string> boxes;
    // Each box starts with a big-endian 32-bit size, which counts its own 8-byte header, and then
    // a four-character type. Bytes 00 00 00 20 give 32, so the next header is read 32 bytes
    // further on.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t size = std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 |
                                 std::size_t(p[2]) << 8 | std::size_t(p[3]);
        // A size of 0 would keep the walk at the same place for ever.
        if (size < 8)
            break;
        boxes.emplace_back(bytes.data() + at + 4, 4);
        at += size;
    }
    return boxes;
}

} // namespace

// Every frame of the file's video as RGB, decoded with the errors FFmpeg can detect
// treated as failures, and converted with the matrix the file names.
TVideo ReadVideo(const std::string& path, bool keepFrames) {
    TVideo video;
    AVFormatContext* input = nullptr;
    int result = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        video.Error = "open: " + AvText(result);
        return video;
    }
    // From here each return closes the input; a failed avformat_open_input has already freed it.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closer(
        input, [](AVFormatContext* f) { avformat_close_input(&f); });
    if ((result = avformat_find_stream_info(input, nullptr)) < 0) {
        video.Error = "stream info: " + AvText(result);
        return video;
    }
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || input->nb_streams != 1) {
        video.Error = "not one video stream";
        return video;
    }
    // The duration counts microseconds, so 22000000 becomes 22000; an unknown one leaves
    // DurationMs at -1.
    if (input->duration != AV_NOPTS_VALUE)
        video.DurationMs = av_rescale(input->duration, 1000, AV_TIME_BASE);
    const AVStream* stream = input->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        avcodec_alloc_context3(decoder), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(codec.get(), stream->codecpar);
    // Must be set before avcodec_open2. Without AV_EF_EXPLODE a decoder may conceal damage and
    // carry on.
    codec->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    codec->thread_count = 1;
    if ((result = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
        video.Error = "decoder: " + AvText(result);
        return video;
    }
    video.Codec = decoder->name;
    if (const char* profile = avcodec_profile_name(codec->codec_id, codec->profile))
        video.Profile = profile;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* converter = nullptr;
    // Empties the decoder after each packet, which may yield no frame or several. EAGAIN (more
    // input needed) and EOF (flushed) are both normal ends; false means a damaged frame.
    auto take = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(codec.get(), frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            // A decoder can return a frame with success and mark the damage only in its flags.
            if (got < 0 || frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                video.Error = "decoding: " + AvText(got);
                return false;
            }
            video.Format = frame->format;
            // Ticks of the stream's time base become milliseconds: tick 3 at 1/25 second gives
            // 120.
            video.StartsMs.push_back(
                av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000}));
            if (!keepFrames) {
                av_frame_unref(frame);
                continue;
            }
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            // The context is reused while size and format stay the same and replaced otherwise, so
            // the returned pointer must be kept.
            converter = sws_getCachedContext(
                converter, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                frame->height, AV_PIX_FMT_RGB32, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT,
                nullptr, nullptr, nullptr);
            // swscale assumes BT.601 unless told otherwise, which would shift the colours of
            // BT.709 video. 1 << 16 is 1.0 in fixed point, leaving contrast and saturation
            // unchanged.
            if (frame->colorspace == AVCOL_SPC_BT709) {
                const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
                sws_setColorspaceDetails(converter, matrix, frame->color_range == AVCOL_RANGE_JPEG,
                                         matrix, 1, 0, 1 << 16, 1 << 16);
            }
            uint8_t* const planes[] = {image.bits()};
            const int strides[] = {int(image.bytesPerLine())};
            sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
            video.Frames.push_back(image);
            av_frame_unref(frame);
        }
    };
    bool ok = true;
    while (ok && (result = av_read_frame(input, packet)) >= 0) {
        ok = avcodec_send_packet(codec.get(), packet) >= 0 && take();
        av_packet_unref(packet);
    }
    // After a clean end of file, the null packet makes the decoder release the frames it still
    // holds back.
    if (ok && result != AVERROR_EOF)
        video.Error = "reading: " + AvText(result);
    else if (ok && (avcodec_send_packet(codec.get(), nullptr) < 0 || !take()))
        ok = false;
    // A refused packet sets no text of its own, unlike a failure in take.
    if (!ok && video.Error.empty())
        video.Error = "decoding";
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    video.Boxes = BoxesOf(path);
    return video;
}

// The size must hold the whole scaled picture, since rows are written unchecked. At scale 2,
// output pixels 4 and 5 both come from source pixel 2.
QImage ScaledBy(const QImage& picture, int scale, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    for (int y = 0; y < picture.height() * scale; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y / scale));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < picture.width() * scale; ++x)
            line[x] = in[x / scale];
    }
    return out;
}

namespace {

// QRect's bottom and right are inclusive, hence <= in both loops.
std::array<double, 3> Mean(const QImage& image, const QRect& rect) {
    std::array<double, 3> sum{};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            sum[0] += qRed(line[x]);
            sum[1] += qGreen(line[x]);
            sum[2] += qBlue(line[x]);
        }
    }
    for (double& channel : sum)
        channel /= double(rect.width() * rect.height());
    return sum;
}

} // namespace

// Only whole cells count; a narrower strip at the right or bottom is skipped. At scale 2 a cell
// covers 16 x 32 frame pixels.
double WorstCellLevels(const QImage& frame, const QImage& scaled, int scale) {
    double worst = 0;
    for (int y = 0; (y + 16) * scale <= scaled.height(); y += 16)
        for (int x = 0; (x + 8) * scale <= scaled.width(); x += 8) {
            const QRect cell(x * scale, y * scale, 8 * scale, 16 * scale);
            const std::array<double, 3> got = Mean(frame, cell), want = Mean(scaled, cell);
            for (std::size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[c] - want[c]));
        }
    return worst;
}

// The squared differences are averaged over all samples of the three channels. If each is off by
// one level the mean is 1, giving about 48.1 dB; a mean of 0 would divide by zero, hence the fixed
// 99.
double Psnr(const QImage& frame, const QImage& picture) {
    double error = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            for (int d :
                 {qRed(a[x]) - qRed(b[x]), qGreen(a[x]) - qGreen(b[x]), qBlue(a[x]) - qBlue(b[x])})
                error += double(d) * d;
    }
    error /= 3.0 * frame.width() * frame.height();
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
}

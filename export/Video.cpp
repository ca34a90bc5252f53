/*
 * Encodes equally sized frames of 32-bit pixels into an MP4, WebM or Matroska file with FFmpeg's
 * libraries. Add copies each frame into a bounded queue; one worker thread takes it out, repaints
 * the changed bands of a kept picture, encodes it and passes the packets to the muxer. The muxer
 * writes to an unnamed file that Finish copies to the output, or straight to an output written in
 * place. Lock guards the queue, the spare buffers, Stopping, Ending and Failure; codec and muxer
 * belong to the worker until Finish has joined it. Without Finish the video gets no trailer.
 */
#include "export/Video.h"

#include "base/Background.h"
#include "base/Paths.h"
#include "base/Shortage.h"
#include "base/Types.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Muxer and Encoder are names looked up in the system's FFmpeg at run time, which may lack either;
// VideoUnavailable finds out.
struct TFormatInfo {
    const char* Extension;
    const char* Muxer;
    const char* Encoder;
    const char* What;   // for the user
    const char* Filter; // the save dialog's name for it
};

const TFormatInfo& InfoOf(TVideoFormat format) {
    // Indexed by the enumerator's value, so the rows must stand in the order of TVideoFormat.
    static const TFormatInfo infos[] = {
        {".mp4", "mp4", "libx264", "H.264", "MP4 動画 (H.264)"},
        {".webm", "webm", "libvpx-vp9", "VP9", "WebM 動画 (VP9)"},
        {".mkv", "matroska", "libx264rgb", "H.264 RGB", "Matroska 動画 (劣化なし)"},
    };
    return infos[static_cast<int>(format)];
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The library's own notes would only bury the errors the programs tell.
void QuietLibraries() {
    // The log level belongs to the whole process, so it is set once however many writers are made.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A file without a name, beside the output so that it fills the same disk; it goes away
// however the program ends.
int UnnamedFileIn(const std::string& folder) {
    // O_TMPFILE takes the folder, not a file name, and needs write access; mode 0600 keeps the
    // file to this user.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors mean that the file system or the kernel has no O_TMPFILE. Another one,
    // such as a full disk, goes back to the caller with errno still set.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT))
        return fd;
    // A file system without unnamed files: a name removed at once.
    std::string name = folder + "/.tallowmere-video.XXXXXX";
    // mkostemp writes the name it chose over the X's, in the string's own buffer, so the unlink
    // below removes the real file. The open descriptor keeps the contents alive after that.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

// The unnamed file's descriptor, closed with it.
struct TUnnamedFile {
    int Fd = -1;
    TUnnamedFile() = default;
    // A copy would close the same descriptor a second time.
    TUnnamedFile(const TUnnamedFile&) = delete;
    TUnnamedFile& operator=(const TUnnamedFile&) = delete;
    ~TUnnamedFile() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// A place in the unnamed file for libavformat to write, read back and seek in.
struct TFdStream {
    // Borrowed from TUnnamedFile, which closes it.
    int Fd = -1;
    // Kept here and not in the descriptor, so that a writing and a reading stream can share one
    // file, each at its own place.
    std::int64_t Position = 0;
    int Error = 0; // errno of a write that failed
};

// Writes all of size or fails, going on after a short write or a signal.
int WriteFd(void* opaque, std::uint8_t* bytes, int size) {
    auto* stream = static_cast<TFdStream*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(stream->Fd, bytes + done, static_cast<std::size_t>(size - done),
                                   stream->Position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and is told as a full disk. The error is also kept
            // in the stream, so that Fail can report it as the file's.
            stream->Error = n < 0 ? errno : ENOSPC;
            return AVERROR(stream->Error);
        }
        done += static_cast<int>(n);
        stream->Position += n;
    }
    return size;
}

// May return fewer bytes than asked, which libavformat accepts. The end of the file has to be
// AVERROR_EOF, not 0.
int ReadFd(void* opaque, std::uint8_t* bytes, int size) {
    auto* stream = static_cast<TFdStream*>(opaque);
    for (;;) {
        const ssize_t n =
            ::pread(stream->Fd, bytes, static_cast<std::size_t>(size), stream->Position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        stream->Position += n;
        return static_cast<int>(n);
    }
}

std::int64_t SeekFd(void* opaque, std::int64_t offset, int whence) {
    auto* stream = static_cast<TFdStream*>(opaque);
    struct stat status {};
    if (::fstat(stream->Fd, &status) != 0)
        return AVERROR(errno);
    // A question for the file's size, which leaves the position where it is.
    if (whence & AVSEEK_SIZE)
        return status.st_size;
    // AVSEEK_FORCE is a hint added to the origin and has to be masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += stream->Position;
        break;
    case SEEK_END:
        offset += status.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    // In a file of 1000 bytes, SEEK_END with -100 gives 900. A place past the end is accepted:
    // reading there meets the end, and writing there extends the file.
    return stream->Position = offset;
}

constexpr int IoBufferSize = 1 << 16;

// An I/O context of libavformat over callbacks; frees its buffer with it.
struct TIoCloser {
    // Frees the buffer the context holds now, since libavformat may have replaced the one it was
    // given. avio_context_free leaves the buffer alone, so it must go first.
    void operator()(AVIOContext* io) const {
        if (!io)
            return;
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using TIo = std::unique_ptr<AVIOContext, TIoCloser>;

// opaque is borrowed and must outlive the context. A null seek makes it a plain stream, in which
// the muxer cannot go back.
TIo MakeIo(void* opaque, bool write, int (*read)(void*, std::uint8_t*, int),
           int (*writeTo)(void*, std::uint8_t*, int),
           std::int64_t (*seek)(void*, std::int64_t, int)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer)
        throw std::bad_alloc();
    AVIOContext* io =
        avio_alloc_context(buffer, IoBufferSize, write ? 1 : 0, opaque, read, writeTo, seek);
    if (!io) {
        // Without a context nobody owns the buffer yet.
        av_free(buffer);
        throw std::bad_alloc();
    }
    return TIo(io);
}

// FFmpeg's function wants the address of a pointer to clear; here that is just the deleter's own
// copy.
struct TCodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
// Does not free the I/O context in pb, which TIo owns.
struct TFormatCloser {
    void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
struct TFrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TScaleCloser {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

// The constant-rate factor of a quality, 1 (smallest) to 100 (best), in an encoder's
// range: H.264's stops at 1, as 0 would need a profile browsers do not play.
double RateFactor(int quality, double lowest, double highest) {
    // The factor runs against the quality. For the range 1 to 51, quality 1 gives 51, quality 100
    // gives 1, and quality 50 gives 51 - 50 * 49 / 99, about 26.25.
    const int q = std::clamp(quality, TVideoOptions::MinQuality, TVideoOptions::MaxQuality);
    return highest + (lowest - highest) * (q - TVideoOptions::MinQuality) /
                         (TVideoOptions::MaxQuality - TVideoOptions::MinQuality);
}

// A refused option stops the export with its name and value in the message, instead of encoding
// with the encoder's default.
void SetOption(void* object, const char* name, const std::string& value) {
    const int result = av_opt_set(object, name, value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (result < 0)
        throw Exception(std::string("動画: ") + name + "=" + value + ": " + AvError(result));
}

} // namespace

std::optional<TVideoFormat> VideoFormatOf(const std::string& name) {
    for (TVideoFormat format : VideoFormats)
        if (HasExtension(name, InfoOf(format).Extension))
            return format;
    return std::nullopt;
}

std::string VideoExtensionOf(TVideoFormat format) { return InfoOf(format).Extension; }

std::string VideoFilterOf(TVideoFormat format) {
    const TFormatInfo& info = InfoOf(format);
    // Gives "WebM 動画 (VP9)(*.webm)|*.webm": the text shown, a bar, then the pattern.
    return std::string(info.Filter) + "(*" + info.Extension + ")|*" + info.Extension;
}

// nullopt means that encoder and muxer are both present. Opening the encoder can still fail later,
// in the writer's constructor.
std::optional<std::string> VideoUnavailable(TVideoFormat format) {
    QuietLibraries();
    const TFormatInfo& info = InfoOf(format);
    if (!avcodec_find_encoder_by_name(info.Encoder))
        return std::string("この FFmpeg には ") + info.What + " のエンコーダー " + info.Encoder +
               " がありません";
    if (!av_guess_format(info.Muxer, nullptr, nullptr))
        return std::string("この FFmpeg には ") + info.Muxer + " の書き出しがありません";
    return std::nullopt;
}

TVideoSize EncodedVideoSize(TVideoFormat format, int width, int height, int scale) {
    TVideoSize size{width * scale, height * scale};
    // MP4 and WebM store one chroma sample for 2 x 2 pixels and need even sides: 321 x 201 at
    // scale 1 becomes 322 x 202. Matroska holds RGB and keeps the exact size.
    if (format != TVideoFormat::Mkv) {
        size.Width += size.Width % 2;
        size.Height += size.Height % 2;
    }
    return size;
}

// The constructor sets up the output, muxer, codec, header and picture in that order, each needing
// the ones before, and starts the worker last because it uses them all at once. libavformat holds
// pointers to this object and its streams, so it must stay where it is in memory.
struct TVideoWriter::TImpl {
    TImpl(TOutputFile& file, TVideoFormat format, int width, int height, int frameMs,
          const TVideoOptions& options)
        : File(file), Format(format), Width(width), Height(height),
          Scale(std::clamp(options.Scale, 1, TVideoOptions::MaxScale)),
          Size(EncodedVideoSize(format, width, height, Scale)) {
        QuietLibraries();
        if (width <= 0 || height <= 0)
            throw Exception("動画: コマの大きさがありません");
        if (std::optional<std::string> missing = VideoUnavailable(format))
            throw Exception(*missing);
        const TFormatInfo& info = InfoOf(format);
        const bool seekable = !file.InPlace();
        if (seekable) {
            Unnamed.Fd = UnnamedFileIn(FolderOf(OutputTargetOf(file.Path()).Path));
            if (Unnamed.Fd < 0)
                throw EOutputError(file.Path(), errno);
            // For an output written in place this stays -1, by which Finish knows there is nothing
            // to copy.
            Scratch.Fd = Unnamed.Fd;
        }

        AVFormatContext* muxer = nullptr;
        // The container is chosen by name, so the output's own file name plays no part in it.
        int result = avformat_alloc_output_context2(&muxer, nullptr, info.Muxer, nullptr);
        if (result < 0 || !muxer)
            throw Exception(std::string("動画: ") + info.Muxer + ": " + AvError(result));
        Muxer.reset(muxer);
        // The open and close callbacks get just the format context; this leads them back here.
        Muxer->opaque = this;
        if (seekable) {
            Io = MakeIo(&Scratch, true, ReadFd, WriteFd, SeekFd);
            // MP4's index is moved to the front in a second pass over what was written.
            Muxer->io_open = OpenToRead;
            Muxer->io_close2 = CloseRead;
        } else {
            // Neither read nor seek: the muxer has to write this output strictly forward.
            Io = MakeIo(this, true, nullptr, WriteStreamed, nullptr);
        }
        Muxer->pb = Io.get();
        // Tells libavformat that pb is the caller's and not to be closed by it.
        Muxer->flags |= AVFMT_FLAG_CUSTOM_IO;

        const AVCodec* encoder = avcodec_find_encoder_by_name(info.Encoder);
        Codec.reset(avcodec_alloc_context3(encoder));
        if (!Codec)
            throw std::bad_alloc();
        Codec->width = Size.Width;
        Codec->height = Size.Height;
        // A tick a frame: every frame lasts the frame time, however many a second that is.
        av_reduce(&Codec->time_base.num, &Codec->time_base.den, frameMs, 1000, 1 << 30);
        // The time base turned over: 125 ms a frame gives 1/8 and a rate of 8, and 30 ms gives
        // 3/100 and a rate of 100/3.
        Codec->framerate = AVRational{Codec->time_base.den, Codec->time_base.num};
        Codec->thread_count = BackgroundThreads();
        if (format == TVideoFormat::Mkv) {
            // The same 32-bit layout as the frames added, so ScaleRgb can copy pixels without
            // converting them.
            Codec->pix_fmt = AV_PIX_FMT_0RGB32;
            Codec->colorspace = AVCOL_SPC_RGB;
        } else {
            Codec->pix_fmt = AV_PIX_FMT_YUV420P;
            Codec->colorspace = AVCOL_SPC_BT709;
            // Limited range, which must agree with the 16 and 128 in ClearPicture and with the
            // target range set in ConverterFor.
            Codec->color_range = AVCOL_RANGE_MPEG;
        }
        // These tags tell a player how to read the colours, BT.709 primaries with the sRGB curve;
        // they convert no pixel.
        Codec->color_primaries = AVCOL_PRI_BT709;
        Codec->color_trc = AVCOL_TRC_IEC61966_2_1;
        // Such containers keep the codec's headers once, in their own header. The flag has to be
        // set before the codec is opened.
        if (Muxer->oformat->flags & AVFMT_GLOBALHEADER)
            Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The encoder's private options; they too must be set before avcodec_open2.
        void* const settings = Codec->priv_data;
        switch (format) {
        case TVideoFormat::Mp4:
            SetOption(settings, "preset", "fast");
            SetOption(settings, "profile", "high");
            SetOption(settings, "crf", std::to_string(RateFactor(options.Quality, 1, 51)));
            break;
        case TVideoFormat::WebM:
            // A whole number here, rounded to the nearest: quality 50 gives 55 - 55 * 49 / 99,
            // about 27.8, so 28.
            SetOption(settings, "crf",
                      std::to_string(static_cast<int>(RateFactor(options.Quality, 0, 55) + 0.5)));
            Codec->bit_rate = 0; // constant quality, no target rate
            // As fast as it goes while it still keeps the text.
            SetOption(settings, "deadline", "realtime");
            SetOption(settings, "cpu-used", "6");
            SetOption(settings, "row-mt", "1");
            // Four columns of tiles, as many as 1300 pixels take, their rows on two threads
            // each: more only wait for each other.
            SetOption(settings, "tile-columns", "2");
            // The option counts in powers of two, so "2" is four columns, and two threads for each
            // make 8.
            Codec->thread_count = std::min(Codec->thread_count, 8);
            break;
        case TVideoFormat::Mkv:
            SetOption(settings, "preset", "veryfast");
            // A quantizer of 0 is lossless, so the quality chosen has no effect on this format.
            SetOption(settings, "qp", "0");
            break;
        }
        result = avcodec_open2(Codec.get(), encoder, nullptr);
        if (result < 0)
            throw Exception(std::string("動画: ") + info.Encoder + ": " + AvError(result));

        // The stream belongs to the muxer and is freed with it.
        Stream = avformat_new_stream(Muxer.get(), nullptr);
        if (!Stream)
            throw std::bad_alloc();
        // A wish only: avformat_write_header may put a time base of the container's in its place,
        // which is why Encode rescales each packet.
        Stream->time_base = Codec->time_base;
        // Has to follow avcodec_open2, which makes the global headers copied here.
        result = avcodec_parameters_from_context(Stream->codecpar, Codec.get());
        if (result < 0)
            throw Exception("動画: " + AvError(result));
        AVDictionary* muxing = nullptr;
        // faststart reads the file back and moves its data, so it needs the unnamed file. A stream
        // cannot go back to fill in an index, so it is cut into fragments that begin at key frames
        // and describe themselves.
        if (format == TVideoFormat::Mp4)
            av_dict_set(&muxing, "movflags",
                        seekable ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof", 0);
        result = avformat_write_header(Muxer.get(), &muxing);
        // Freed before the result is looked at, so that an error does not leak it.
        av_dict_free(&muxing);
        if (result < 0)
            Fail("動画: ", result);

        Picture.reset(av_frame_alloc());
        Packet.reset(av_packet_alloc());
        if (!Picture || !Packet)
            throw std::bad_alloc();
        // Format and size must be set before av_frame_get_buffer, which works out the planes from
        // them.
        Picture->format = Codec->pix_fmt;
        Picture->width = Size.Width;
        Picture->height = Size.Height;
        Picture->color_range = Codec->color_range;
        Picture->colorspace = Codec->colorspace;
        if (av_frame_get_buffer(Picture.get(), 0) < 0)
            throw std::bad_alloc();
        if (format != TVideoFormat::Mkv) {
            // The colours of each pixel at x1, without subsampling: the chroma of the
            // scaled frame is taken from them.
            for (std::vector<std::uint8_t>* plane : {&Luma, &Blue, &Red})
                plane->assign(static_cast<std::size_t>(Width) * Height, 0);
            // Three pixels at scale 1, padded to four columns, give 0, 1, 2, -1; at scale 2 they
            // give 0, 0, 1, 1, 2, 2.
            for (int x = 0; x < Size.Width; ++x)
                ChromaColumns.push_back(x / Scale < Width ? x / Scale : -1);
            // A converter is made for a fixed number of rows. A height of 400 is 50 full bands,
            // while 402 leaves 2 rows that need a converter of their own.
            Converter = ConverterFor(Band);
            if (Height % Band != 0)
                LastConverter = ConverterFor(Height % Band);
        }
        // Black all over, the padding included; the first frame is converted whole.
        ClearPicture();
        try {
            Worker = std::thread([this] { Work(); });
        } catch (const std::exception&) {
            throw Exception("動画: 書き出しのスレッドを始められません");
        }
    }

    // After Finish the worker is already joined and there is nothing to do. Otherwise Stopping
    // makes it leave the queued frames unencoded, and the join waits just for the frame in its
    // hands.
    ~TImpl() {
        {
            // Set under the lock, so that the worker cannot test the flag, miss the notification
            // and then sleep for good.
            std::lock_guard<std::mutex> guard(Lock);
            Stopping = true;
        }
        Ready.notify_all();
        Room.notify_all();
        if (Worker.joinable())
            Worker.join();
    }

    // An error of libavformat, told as the file's when it was a write that failed.
    [[noreturn]] void Fail(const std::string& what, int result) {
        // The first is set by writes to the unnamed file, the second by those to a streamed
        // output.
        const int error = Scratch.Error != 0 ? Scratch.Error : File.Error();
        if (error != 0)
            throw EOutputError(File.Path(), error);
        throw Exception(what + AvError(result));
    }

    static int WriteStreamed(void* opaque, std::uint8_t* bytes, int size) {
        auto* impl = static_cast<TImpl*>(opaque);
        // EIO stands in when the file names no error, since AVERROR(0) would be 0 and not read as
        // a failure.
        if (!impl->File.Write(bytes, static_cast<std::size_t>(size)))
            return AVERROR(impl->File.Error() != 0 ? impl->File.Error() : EIO);
        return size;
    }

    // libavformat calls this for faststart, while the trailer is written, to read the output that
    // is still open for writing. The name it passes is ignored: the reader gets the same
    // descriptor with a position of its own. Writing and a second reader at the same time are
    // refused.
    static int OpenToRead(AVFormatContext* muxer, AVIOContext** io, const char*, int flags,
                          AVDictionary**) {
        auto* impl = static_cast<TImpl*>(muxer->opaque);
        if ((flags & AVIO_FLAG_WRITE) || impl->Reader)
            return AVERROR(EPERM);
        // An exception must not pass through libavformat's C code, so it becomes an error code.
        try {
            impl->ReadBack = TFdStream{impl->Scratch.Fd, 0, 0};
            impl->Reader = MakeIo(&impl->ReadBack, false, ReadFd, nullptr, SeekFd);
        } catch (const std::bad_alloc&) {
            return AVERROR(ENOMEM);
        }
        *io = impl->Reader.get();
        return 0;
    }

    static int CloseRead(AVFormatContext* muxer, AVIOContext* io) {
        auto* impl = static_cast<TImpl*>(muxer->opaque);
        // Frees the reader, so that OpenToRead accepts another. Other contexts are left to their
        // owners.
        if (io == impl->Reader.get())
            impl->Reader.reset();
        return 0;
    }

    // Runs on the caller's thread and copies the pixels, so the caller may reuse its buffer on
    // return. Waits while MaxQueued frames are queued, which holds the caller to the encoder's
    // pace.
    void Add(const std::uint32_t* pixels, std::ptrdiff_t stride) {
        std::unique_lock<std::mutex> guard(Lock);
        // A failure ends the wait too: the worker is gone then and would never make room.
        Room.wait(guard, [this] { return Queue.size() < MaxQueued || Failure; });
        ThrowFailure();
        std::vector<std::uint32_t> frame;
        // Takes back a buffer the worker has finished with, which saves an allocation for each
        // frame.
        if (!Spare.empty()) {
            frame = std::move(Spare.back());
            Spare.pop_back();
        }
        // The copy is made without the lock, so the worker can go on meanwhile.
        guard.unlock();
        frame.resize(static_cast<std::size_t>(Width) * Height);
        // stride counts bytes, not pixels, hence the cast. In the copy the rows follow one another
        // without gaps.
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
        for (int y = 0; y < Height; ++y)
            std::memcpy(frame.data() + static_cast<std::size_t>(y) * Width, bytes + y * stride,
                        static_cast<std::size_t>(Width) * sizeof(std::uint32_t));
        guard.lock();
        Queue.push_back(std::move(frame));
        guard.unlock();
        Ready.notify_one();
    }

    void Finish() {
        if (Finished)
            return;
        // Set before anything that can throw, so a second call returns at once even when the first
        // one failed.
        Finished = true;
        {
            std::unique_lock<std::mutex> guard(Lock);
            // Unlike Stopping, this lets the worker encode what is queued and then drain the
            // encoder.
            Ending = true;
        }
        Ready.notify_one();
        // From here on the muxer is this thread's again. A failure of the worker is thrown before
        // the trailer is written.
        Worker.join();
        ThrowFailure();
        const int result = av_write_trailer(Muxer.get());
        if (result < 0)
            Fail("動画: ", result);
        avio_flush(Io.get());
        // avio_flush returns nothing, so a last write to the unnamed file that failed shows only
        // here.
        if (Scratch.Error != 0)
            throw EOutputError(File.Path(), Scratch.Error);
        if (Scratch.Fd >= 0)
            CopyScratch();
    }

    // The complete video from the unnamed file into the output.
    void CopyScratch() {
        // Reads by an offset of its own, 1 MiB at a time, so where the muxer left its position
        // does not matter.
        std::vector<unsigned char> buffer(1 << 20);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(Scratch.Fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw EOutputError(File.Path(), errno);
            if (n == 0)
                return;
            if (!File.Write(buffer.data(), static_cast<std::size_t>(n)))
                throw EOutputError(File.Path(), File.Error() != 0 ? File.Error() : EIO);
            at += n;
        }
    }

    // Called with the lock held, or once the worker has ended.
    void ThrowFailure() {
        if (!Failure)
            return;
        // Only running out of memory is translated; another exception leaves as the worker threw
        // it.
        try {
            std::rethrow_exception(Failure);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    }

    // The worker's loop. The lock is held while it looks at shared state and let go while it
    // encodes, so Add can queue the next frame meanwhile.
    void Work() {
        RunInBackground();
        try {
            std::unique_lock<std::mutex> guard(Lock);
            for (;;) {
                Ready.wait(guard, [this] { return Stopping || Ending || !Queue.empty(); });
                // Tested before the queue, so that destroying the writer does not wait for up to
                // eight frames.
                if (Stopping)
                    return;
                // Awake with nothing queued and not stopping, it must be ending: the null frame
                // drains the encoder.
                if (Queue.empty()) {
                    guard.unlock();
                    Encode(nullptr);
                    return;
                }
                std::vector<std::uint32_t> frame = std::move(Queue.front());
                Queue.pop_front();
                guard.unlock();
                // The place in the queue is free before the encoding starts, so a waiting Add can
                // fill it at once.
                Room.notify_one();
                Encode(&frame);
                guard.lock();
                Spare.push_back(std::move(frame));
            }
        } catch (...) {
            // Kept as it is, so that nothing is allocated here: rethrown on the caller's
            // thread, the memory's running out as the error the user reads.
            std::lock_guard<std::mutex> guard(Lock);
            Failure = std::current_exception();
        }
        // Wakes an Add that waits for room, which then finds the failure and throws it.
        Room.notify_all();
    }

    std::unique_ptr<SwsContext, TScaleCloser> ConverterFor(int rows) const {
        // Size in and size out are equal, so this changes colours and scales nothing. YUV444P
        // keeps a chroma sample for each pixel, which ScaleYuv averages later.
        std::unique_ptr<SwsContext, TScaleCloser> converter(
            sws_getContext(Width, rows, AV_PIX_FMT_RGB32, Width, rows, AV_PIX_FMT_YUV444P,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
        if (!converter)
            throw Exception("動画: 色の変換を始められません");
        const int* const matrix = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 and the 0 are full range in and limited range out. Brightness 0 with contrast and
        // saturation at 1 << 16, which is 1.0, leave the colours otherwise alone.
        sws_setColorspaceDetails(converter.get(), matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
        return converter;
    }

    void ClearPicture() {
        if (Format == TVideoFormat::Mkv) {
            // Row by row, because linesize may be longer than the visible row.
            for (int y = 0; y < Size.Height; ++y)
                std::fill_n(
                    reinterpret_cast<std::uint32_t*>(Picture->data[0] + y * Picture->linesize[0]),
                    Size.Width, 0xFF000000u);
            return;
        }
        // Black in limited range.
        for (int plane = 0; plane < 3; ++plane) {
            // The two chroma planes have half the rows. 16 is black for luma, and 128 is no colour
            // for chroma.
            const int rows = plane == 0 ? Size.Height : Size.Height / 2;
            for (int y = 0; y < rows; ++y)
                std::memset(Picture->data[plane] + y * Picture->linesize[plane],
                            plane == 0 ? 16 : 128,
                            static_cast<std::size_t>(Picture->linesize[plane]));
        }
    }

    // Encodes a frame (nothing: the end) and writes the packets it gives. Only the bands
    // of rows that differ from the frame before are scaled and converted again: a step
    // changes a few cells.
    void Encode(const std::vector<std::uint32_t>* frame) {
        if (frame) {
            MayRunShort(TShortagePoint::VideoEncode);
            // The encoder may still refer to this picture's buffer. A copy is made then, old
            // contents included, so that the bands skipped below keep their pixels.
            if (av_frame_make_writable(Picture.get()) < 0)
                throw std::bad_alloc();
            const std::size_t width = static_cast<std::size_t>(Width);
            // With a height of 400 there are 50 bands; a change in pixel row 17 alone repaints
            // rows 16 to 23.
            for (int top = 0; top < Height; top += Band) {
                const int rows = std::min(Band, Height - top);
                const std::size_t at = static_cast<std::size_t>(top) * width;
                const std::size_t count = static_cast<std::size_t>(rows) * width;
                if (!Previous.empty() && std::memcmp(frame->data() + at, Previous.data() + at,
                                                     count * sizeof(std::uint32_t)) == 0)
                    continue;
                if (Format == TVideoFormat::Mkv)
                    ScaleRgb(*frame, top, rows);
                else
                    ScaleYuv(*frame, top, rows);
            }
            Previous = *frame;
            // Counts in frames, as the codec's time base is one frame long.
            Picture->pts = Pts++;
        }
        // The packets are fetched until none is left after each frame, so the encoder has room for
        // this one. A null frame starts the draining.
        int result = avcodec_send_frame(Codec.get(), frame ? Picture.get() : nullptr);
        if (result < 0)
            Fail(std::string("動画: ") + InfoOf(Format).Encoder + ": ", result);
        // A frame may give no packet or several, as encoders hold frames back. EAGAIN asks for the
        // next frame, and AVERROR_EOF ends the draining.
        for (;;) {
            result = avcodec_receive_packet(Codec.get(), Packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            if (result < 0)
                Fail(std::string("動画: ") + InfoOf(Format).Encoder + ": ", result);
            // Each frame, the last one too, lasts one tick.
            if (Packet->duration <= 0)
                Packet->duration = 1;
            // Frame 3 at 1/8 second a frame becomes 375 in a stream that counts in 1/1000.
            av_packet_rescale_ts(Packet.get(), Codec->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            // Takes over the packet's data and leaves Packet empty, ready for the next round.
            result = av_interleaved_write_frame(Muxer.get(), Packet.get());
            if (result < 0)
                Fail("動画: ", result);
        }
    }

    // Rows of the frame, each pixel a block of Scale x Scale, into the RGB picture.
    void ScaleRgb(const std::vector<std::uint32_t>& frame, int top, int rows) {
        // Builds the first row of each block pixel by pixel and copies it for the others: at scale
        // 3, pixel row 2 fills picture rows 6, 7 and 8.
        for (int y = top; y < top + rows; ++y) {
            const std::uint32_t* const in = frame.data() + static_cast<std::size_t>(y) * Width;
            auto* const first = reinterpret_cast<std::uint32_t*>(Picture->data[0] +
                                                                 y * Scale * Picture->linesize[0]);
            std::uint32_t* o = first;
            for (int x = 0; x < Width; ++x)
                for (int k = 0; k < Scale; ++k)
                    *o++ = in[x];
            for (int k = 1; k < Scale; ++k)
                std::memcpy(Picture->data[0] + (y * Scale + k) * Picture->linesize[0], first,
                            static_cast<std::size_t>(Width) * Scale * sizeof(std::uint32_t));
        }
    }

    // Rows of the frame converted at x1, then scaled: each luma sample the pixel's, each
    // chroma sample the mean of the pixels its 2 x 2 luma samples show (one pixel at an
    // even scale, so its colour is kept whole), the padding black.
    void ScaleYuv(const std::vector<std::uint32_t>& frame, int top, int rows) {
        const std::size_t at = static_cast<std::size_t>(top) * Width;
        const std::uint8_t* const source[] = {
            reinterpret_cast<const std::uint8_t*>(frame.data() + at)};
        const int sourceStride[] = {Width * 4};
        // Pointed at the band's place in planes that hold the whole frame, so the loops below can
        // index by the frame's own rows.
        std::uint8_t* const planes[] = {Luma.data() + at, Blue.data() + at, Red.data() + at};
        const int strides[] = {Width, Width, Width};
        // The slice starts at 0 since each band is a whole picture to its converter, whose height
        // must equal rows.
        sws_scale(rows == Band ? Converter.get() : LastConverter.get(), source, sourceStride, 0,
                  rows, planes, strides);
        for (int y = top * Scale; y < (top + rows) * Scale; ++y) {
            const std::uint8_t* const in =
                Luma.data() + static_cast<std::size_t>(y / Scale) * Width;
            std::uint8_t* o = Picture->data[0] + y * Picture->linesize[0];
            for (int x = 0; x < Width; ++x)
                for (int k = 0; k < Scale; ++k)
                    *o++ = in[x];
        }
        // Exact at any scale, because top is a multiple of Band and so even.
        const int chromaTop = top * Scale / 2;
        // Rounded up for an odd last band: height 201 at scale 1 ends with pixel row 200, and (201
        // + 1) / 2 = 101 takes in chroma row 100, whose second luma row is padding.
        const int chromaEnd = std::min(((top + rows) * Scale + 1) / 2, Size.Height / 2);
        const int chromaWidth = Size.Width / 2;
        for (int plane = 1; plane < 3; ++plane) {
            const std::vector<std::uint8_t>& full = plane == 1 ? Blue : Red;
            for (int cy = chromaTop; cy < chromaEnd; ++cy) {
                std::uint8_t* const o = Picture->data[plane] + cy * Picture->linesize[plane];
                // The pixel rows of the chroma row's two luma rows (Height: the padding).
                const int upper = std::min(2 * cy / Scale, Height);
                // At scale 3, chroma row 1 covers luma rows 2 and 3, which are pixel rows 0 and 1,
                // so both have a part in the mean.
                const int lower = std::min((2 * cy + 1) / Scale, Height);
                const std::uint8_t* const a =
                    upper < Height ? full.data() + static_cast<std::size_t>(upper) * Width
                                   : nullptr;
                const std::uint8_t* const b =
                    lower < Height ? full.data() + static_cast<std::size_t>(lower) * Width
                                   : nullptr;
                // The picture is exactly twice the frame here: a chroma row has Width samples, cy
                // stays below Height, so a is not null, and there is no padding.
                if (Scale == 2) {
                    // Each chroma sample is one pixel's: the row as it is.
                    std::memcpy(o, a, static_cast<std::size_t>(Width));
                    continue;
                }
                for (int cx = 0; cx < chromaWidth; ++cx) {
                    const int left = ChromaColumns[2 * static_cast<std::size_t>(cx)];
                    const int right = ChromaColumns[2 * static_cast<std::size_t>(cx) + 1];
                    // A null row or a column of -1 is padding and counts as no colour.
                    auto at = [](const std::uint8_t* row, int x) -> int {
                        return row && x >= 0 ? row[x] : 128;
                    };
                    // Adding 2 before the division rounds to the nearest: 100, 100, 101 and 101
                    // give 404 / 4 = 101.
                    o[cx] = static_cast<std::uint8_t>(
                        (at(a, left) + at(a, right) + at(b, left) + at(b, right) + 2) / 4);
                }
            }
        }
    }

    // The caller's file, which must outlive the writer.
    TOutputFile& File;
    const TVideoFormat Format;
    // Scale must stay declared before Size, whose initializer reads it.
    const int Width, Height, Scale;
    const TVideoSize Size;
    TUnnamedFile Unnamed;
    TFdStream Scratch;
    // The reader's own position, used while faststart moves the data.
    TFdStream ReadBack;
    // Before the muxer, which is freed first: it may still name the I/O contexts.
    TIo Io, Reader;
    std::unique_ptr<AVFormatContext, TFormatCloser> Muxer;
    std::unique_ptr<AVCodecContext, TCodecCloser> Codec;
    AVStream* Stream = nullptr;
    std::unique_ptr<AVFrame, TFrameCloser> Picture;
    std::unique_ptr<AVPacket, TPacketCloser> Packet;
    // Rows converted at a time; a multiple of 2, so that bands of rows at any scale begin
    // on a row of chroma.
    static constexpr int Band = 8;
    // For full bands, and for a shorter last one; the second stays null when the height is a
    // multiple of Band.
    std::unique_ptr<SwsContext, TScaleCloser> Converter, LastConverter;
    std::vector<std::uint8_t> Luma, Blue, Red; // each pixel's, at x1
    // For each luma column of the encoded frame, the pixel's column; -1 in the padding.
    std::vector<int> ChromaColumns;
    std::vector<std::uint32_t> Previous; // the last frame, at x1
    std::int64_t Pts = 0;

    // Frames a little ahead of the encoder: enough to keep it busy, few enough that
    // memory stays small and the progress tells what is encoded.
    static constexpr std::size_t MaxQueued = 8;
    std::mutex Lock;
    // Ready wakes the worker for a frame or an end; Room wakes Add for a free place or a failure.
    std::condition_variable Ready, Room;
    std::deque<std::vector<std::uint32_t>> Queue;
    std::vector<std::vector<std::uint32_t>> Spare;
    // Stopping drops what is queued; Ending encodes it first.
    bool Stopping = false, Ending = false;
    bool Finished = false;
    std::exception_ptr Failure;
    std::thread Worker;
};

TVideoWriter::TVideoWriter(TOutputFile& file, TVideoFormat format, int width, int height,
                           int frameMs, const TVideoOptions& options)
    : Impl(std::make_unique<TImpl>(file, format, width, height, frameMs, options)) {}

// Defined here because unique_ptr can delete a TImpl only where the type is complete.
TVideoWriter::~TVideoWriter() = default;

void TVideoWriter::Add(const std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride) {
    // TImpl::Add copies Width x Height pixels without looking, so another size would read outside
    // the caller's picture.
    if (width != Impl->Width || height != Impl->Height)
        throw Exception("動画: コマの大きさが違います");
    Impl->Add(pixels, stride);
    ++FrameCount;
}

void TVideoWriter::Finish() {
    // Tested before the worker is told to end, so a writer without frames never puts anything from
    // the unnamed file into the output.
    if (FrameCount == 0)
        throw Exception("動画: コマがありません");
    Impl->Finish();
}

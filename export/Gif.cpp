#include "export/Gif.h"

#include "base/Background.h"
#include "base/Color.h"
#include "base/Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <iterator>

namespace {

// The eight text colours are in the file's table even when the first frame lacks some.
constexpr QRgb TextColors[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                               0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// giflib's writers hand their bytes to a vector, or to the writer's sink.
int ToVector(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifCloser>;

struct TMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using TColorMap = std::unique_ptr<ColorMapObject, TMapDeleter>;

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "error " + std::to_string(code));
}

void Check(int result, GifFileType* gif) {
    if (result != GIF_OK)
        throw Exception(GifError(gif->Error));
}

// A pixel the frame before shows already; no changed pixel is, being made opaque.
constexpr QRgb Unchanged = 0;

} // namespace

// Colours and their indices; a small open table, looked up for every changed pixel.
struct TGifWriter::TPalette {
    static constexpr int Slots = 1024;
    std::array<QRgb, Slots> Keys{};
    std::array<unsigned char, Slots> Indices{};
    std::vector<QRgb> Colors;
    // The file's table as giflib takes it, made once: every frame is encoded on it.
    TColorMap ScreenMap;
    // The index no colour uses, or -1 when all 256 are taken.
    int Transparent() const { return Colors.size() < 256 ? static_cast<int>(Colors.size()) : -1; }

    static std::size_t Slot(QRgb key) { return (key * 2654435761u >> 20) & (Slots - 1); }

    // The colour's index, or -1.
    int Find(QRgb color) const {
        const QRgb key = color | 0xFF000000;
        for (std::size_t slot = Slot(key);; slot = (slot + 1) & (Slots - 1)) {
            if (Keys[slot] == key)
                return Indices[slot];
            if (Keys[slot] == 0)
                return -1;
        }
    }
    // Adds the colour unless present; false when 256 are there already.
    bool Add(QRgb color) {
        const QRgb key = color | 0xFF000000;
        std::size_t slot = Slot(key);
        for (; Keys[slot] != 0; slot = (slot + 1) & (Slots - 1))
            if (Keys[slot] == key)
                return true;
        if (Colors.size() >= 256)
            return false;
        Keys[slot] = key;
        Indices[slot] = static_cast<unsigned char>(Colors.size());
        Colors.push_back(key);
        return true;
    }
    // giflib's table: a power of two of entries, the unused ones black.
    TColorMap Map(bool withTransparent) const {
        const int needed = std::max<int>(2, static_cast<int>(Colors.size()) + withTransparent);
        int count = 2;
        while (count < needed)
            count *= 2;
        std::vector<GifColorType> colors(static_cast<std::size_t>(count), GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < Colors.size(); ++i)
            colors[i] = {static_cast<GifByteType>(qRed(Colors[i])),
                         static_cast<GifByteType>(qGreen(Colors[i])),
                         static_cast<GifByteType>(qBlue(Colors[i]))};
        TColorMap map(GifMakeMapObject(count, colors.data()));
        if (!map)
            throw std::bad_alloc();
        return map;
    }
};

// One frame: the pixels of the rectangles that may have changed.
struct TGifWriter::TJob {
    int DelayCs = 0;
    bool Whole = false;
    std::vector<QRect> Rects;
    // The pixels of the rectangles one after the other, filled whole by Add: a whole
    // frame's as they are; otherwise each pixel that changed opaque (the tables hold
    // colours without their alpha) and each that did not Unchanged.
    TRoom New;
    std::size_t Count = 0; // pixels in the rectangles
    std::vector<unsigned char> Bytes;
    std::string Error;
    // Set by the worker once Bytes and Error are final; read by the adding thread
    // without the lock.
    std::atomic<bool> Done{false};
};

int TGifWriter::Hundredths(int delayMs) { return std::clamp((delayMs + 5) / 10, 1, 65535); }

TGifWriter::TGifWriter(TWrite write, QSize size, TOptions options)
    : Write(std::move(write)), Size(size), Options(options),
      MaxWorkers(
          static_cast<std::size_t>(Options.Threads > 0 ? Options.Threads : BackgroundThreads())) {
    Workers.reserve(MaxWorkers);
}

TGifWriter::~TGifWriter() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    WorkReady.notify_all();
    for (std::thread& worker : Workers)
        worker.join();
}

void TGifWriter::Put(const unsigned char* bytes, std::size_t size) {
    if (Failed)
        return;
    if (!Write(bytes, size)) {
        Failed = true;
        Failure = "書き込めません";
    }
}

void TGifWriter::Start(const QImage& first) {
    // The file's table: the first frame's colours, then the text colours while there is
    // room, one index left for transparency when it can be.
    Global = std::make_unique<TPalette>();
    for (int y = 0; y < first.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        QRgb last = 0;
        for (int x = 0; x < first.width(); ++x) {
            if (line[x] == last && x > 0)
                continue;
            last = line[x];
            if (!Global->Add(line[x]))
                throw Exception("GIF: 1 コマの色が 256 を超えます");
        }
    }
    for (QRgb color : TextColors)
        if (Global->Colors.size() < 255)
            Global->Add(color);

    std::vector<unsigned char> header;
    int error = 0;
    TGifFile gif(EGifOpen(&header, ToVector, &error));
    if (!gif)
        throw Exception(GifError(error));
    EGifSetGifVersion(gif.get(), true);
    Global->ScreenMap = Global->Map(Global->Transparent() >= 0);
    Check(EGifPutScreenDesc(gif.get(), Size.width(), Size.height(), 8, 0, Global->ScreenMap.get()),
          gif.get());
    // The loop, for ever.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif.get());
    Check(EGifPutExtensionBlock(gif.get(), sizeof application, application), gif.get());
    Check(EGifPutExtensionBlock(gif.get(), sizeof loop, loop), gif.get());
    Check(EGifPutExtensionTrailer(gif.get()), gif.get());
    Put(header.data(), header.size());
}

void TGifWriter::Add(const QImage& picture, const QRegion& changed, int delayMs) {
    if (Finished)
        throw Exception("GIF: 書き終えたファイルです");
    if (Failed)
        throw Exception(Failure);
    const QImage frame = picture.format() == QImage::Format_RGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    if (frame.size() != Size)
        throw Exception("GIF: コマの大きさが違います");
    // Before anything changes: a frame is never queued with no thread to take it.
    if (Workers.empty() && !StartWorker())
        throw Exception("GIF: 圧縮のスレッドを始められません");
    auto job = std::make_unique<TJob>();
    job->DelayCs = Hundredths(delayMs);
    const QRect all(QPoint(0, 0), Size);
    if (FrameCount == 0) {
        Start(frame);
        Previous = frame.copy();
    }
    if (FrameCount == 0 || Options.WholeFrames) {
        job->Whole = true;
        job->Rects = {all};
    } else {
        // A region's arithmetic can leave a rectangle of no height in it: it holds no
        // pixels and must take no room.
        const QRegion within = changed.intersected(all);
        std::copy_if(within.begin(), within.end(), std::back_inserter(job->Rects),
                     [](const QRect& rect) { return !rect.isEmpty(); });
    }
    for (const QRect& rect : job->Rects)
        job->Count +=
            static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
    const std::size_t pixels = job->Count;
    // Room a written frame left, when it is enough: fresh memory costs a fault a page.
    const auto spare = std::find_if(Spare.rbegin(), Spare.rend(),
                                    [pixels](const TRoom& room) { return room.Size >= pixels; });
    if (spare != Spare.rend()) {
        job->New = std::move(*spare);
        Spare.erase(std::next(spare).base());
        SparePixels -= job->New.Size;
    } else {
        // With room to spare, so that the frames after mostly fit in it.
        std::size_t room = 1 << 14;
        while (room < pixels)
            room *= 2;
        job->New.Size = room;
        job->New.Pixels.reset(new QRgb[room]);
    }
    // Rows found from the first and the step, a rectangle's rows being short and many.
    QRgb* out = job->New.Pixels.get();
    const uchar* const frameBits = frame.constBits();
    uchar* const previousBits = Previous.bits();
    const qsizetype frameStep = frame.bytesPerLine(), previousStep = Previous.bytesPerLine();
    for (const QRect& rect : job->Rects) {
        const std::size_t width = static_cast<std::size_t>(rect.width());
        const std::size_t left = static_cast<std::size_t>(rect.left());
        for (int y = rect.top(); y <= rect.bottom(); ++y, out += width) {
            const QRgb* const now = reinterpret_cast<const QRgb*>(frameBits + y * frameStep) + left;
            if (job->Whole) {
                std::memcpy(out, now, width * sizeof(QRgb));
                continue;
            }
            // The rows before and after in one pass; the frame before becomes this one,
            // what the next is compared with.
            QRgb* const before = reinterpret_cast<QRgb*>(previousBits + y * previousStep) + left;
            for (std::size_t x = 0; x < width; ++x) {
                const QRgb color = now[x];
                out[x] = before[x] == color ? Unchanged : color | 0xFF000000;
                before[x] = color;
            }
        }
    }
    ++FrameCount;
    Enqueue(std::move(job));
}

void TGifWriter::Enqueue(std::unique_ptr<TJob> job) {
    bool wake, start;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Pending.push_back(job.get());
        InFlight.push_back(std::move(job));
        // Waking a worker costs more than making a frame: a worker that is busy takes
        // it when done, and one that takes a frame wakes the next while more wait. Woken
        // here only when none is at work, or when frames pile up faster than they wake.
        // A thread just started counts as at work: it looks for a frame before it waits.
        const int working = static_cast<int>(Workers.size()) - Idle + Woken;
        const bool wanted = working == 0 || Pending.size() > Workers.size();
        wake = Idle > Woken && wanted;
        if (wake)
            ++Woken;
        // Threads are started as the frames need them: a short animation, or one whose
        // frames come slower than they compress, keeps to a few.
        start = !wake && wanted && Workers.size() < MaxWorkers;
    }
    if (wake)
        WorkReady.notify_one();
    if (start)
        static_cast<void>(StartWorker());
    // Frames a worker ahead, enough that one large frame at the head does not leave the
    // others idle, few enough that memory stays small (each holds its rectangles only).
    Drain(MaxWorkers * 16);
}

bool TGifWriter::StartWorker() {
    try {
        Workers.emplace_back([this] { Work(); });
        return true;
    } catch (const std::exception&) {
        // The threads there are take every frame, later.
        return false;
    }
}

void TGifWriter::Drain(std::size_t keep) {
    while (!InFlight.empty()) {
        TJob* const front = InFlight.front().get();
        if (!front->Done.load(std::memory_order_acquire)) {
            if (InFlight.size() <= keep)
                return;
            std::unique_lock<std::mutex> guard(Lock);
            // Every frame waiting is taken before this one is waited for, by as many
            // threads as there may be.
            if (!Pending.empty()) {
                Woken = Idle;
                WorkReady.notify_all();
            }
            const std::size_t idle = static_cast<std::size_t>(Idle);
            for (std::size_t more = Pending.size() > idle ? Pending.size() - idle : 0;
                 more > 0 && Workers.size() < MaxWorkers; --more)
                if (!StartWorker())
                    break;
            WaitingFor = front;
            FrameDone.wait(guard, [front] { return front->Done.load(std::memory_order_acquire); });
            WaitingFor = nullptr;
        }
        const std::unique_ptr<TJob> done = std::move(InFlight.front());
        InFlight.pop_front();
        // Kept as long as they are few enough to be worth their memory.
        if (done->New.Pixels && SparePixels + done->New.Size <= MaxSparePixels) {
            SparePixels += done->New.Size;
            Spare.push_back(std::move(done->New));
        }
        if (!done->Error.empty() && !Failed) {
            Failed = true;
            Failure = done->Error;
        }
        Put(done->Bytes.data(), done->Bytes.size());
        if (Failed)
            throw Exception(Failure);
    }
}

void TGifWriter::Finish() {
    if (Finished)
        return;
    if (FrameCount == 0)
        throw Exception("GIF: コマがありません");
    Drain(0);
    static const unsigned char trailer = ';';
    Put(&trailer, 1);
    Finished = true;
    if (Failed)
        throw Exception(Failure);
}

void TGifWriter::Work() {
    RunInBackground();
    TScratch scratch;
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        while (!Stopping && Pending.empty()) {
            ++Idle;
            WorkReady.wait(guard);
            --Idle;
            Woken = std::max(Woken - 1, 0);
        }
        if (Stopping)
            return;
        TJob* const job = Pending.front();
        Pending.pop_front();
        // More wait: another worker is woken for them, here rather than by the adding
        // thread, which has the frames to make.
        const bool wake = !Pending.empty() && Idle > Woken;
        if (wake)
            ++Woken;
        guard.unlock();
        if (wake)
            WorkReady.notify_one();
        try {
            Encode(*job, scratch);
        } catch (const std::exception& error) {
            job->Error = error.what();
        }
        job->Done.store(true, std::memory_order_release);
        guard.lock();
        if (WaitingFor == job)
            FrameDone.notify_one();
    }
}

void TGifWriter::Encode(TJob& job, TScratch& scratch) const {
    const std::size_t total = job.Count;
    const bool transparent = !job.Whole;
    // Each pixel's index in the order the rectangles hold them, what did not change the
    // clear index; found with where the frame really differs, in one pass.
    std::vector<GifPixelType>& indexed = scratch.Indexed;
    indexed.resize(std::max<std::size_t>(total, 1));
    int left = Size.width(), top = Size.height(), right = -1, bottom = -1;
    auto index = [&](const TPalette& palette, int clear) {
        // Held in locals: the bytes written could otherwise be anything the loop reads.
        const QRgb* const colors = job.New.Pixels.get();
        GifPixelType* const out = indexed.data();
        const GifPixelType clearIndex = static_cast<GifPixelType>(clear);
        std::size_t at = 0;
        QRgb last = 0; // neighbours mostly share their colour
        int lastIndex = -1;
        for (const QRect& rect : job.Rects) {
            const int rectLeft = rect.left(), rectRight = rect.right();
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                int first = -1, end = -1;
                for (int x = rectLeft; x <= rectRight; ++x, ++at) {
                    const QRgb color = colors[at];
                    if (transparent && color == Unchanged) {
                        out[at] = clearIndex;
                        continue;
                    }
                    if (first < 0)
                        first = x;
                    end = x;
                    if (lastIndex < 0 || color != last) {
                        last = color;
                        lastIndex = palette.Find(color);
                        if (lastIndex < 0)
                            return false;
                    }
                    out[at] = static_cast<GifPixelType>(lastIndex);
                }
                if (first >= 0) {
                    left = std::min(left, first), right = std::max(right, end);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        return true;
    };
    const TPalette* palette = Global.get();
    TPalette local;
    const bool globalFits = !transparent || Global->Transparent() >= 0;
    if (!globalFits || !index(*Global, transparent ? Global->Transparent() : 0)) {
        // A table of the frame's own, with the colours its changed pixels use.
        QRgb last = 0;
        bool any = false;
        for (std::size_t at = 0; at < total; ++at) {
            const QRgb color = job.New.Pixels[at];
            if ((transparent && color == Unchanged) || (any && color == last))
                continue;
            if (!local.Add(color))
                throw Exception("GIF: 1 コマの色が 256 を超えます");
            last = color;
            any = true;
        }
        if (transparent && local.Transparent() < 0)
            throw Exception("GIF: 1 コマの色が 256 を超えます");
        palette = &local;
        left = Size.width(), top = Size.height(), right = -1, bottom = -1;
        index(local, transparent ? local.Transparent() : 0);
    }
    if (right < 0) // nothing changed: one transparent pixel holds the frame's time
        left = right = top = bottom = 0;
    const int width = right - left + 1, height = bottom - top + 1;
    const int clear = transparent ? palette->Transparent() : 0;
    std::vector<GifPixelType>& pixels = scratch.Pixels;
    pixels.assign(static_cast<std::size_t>(width) * height, static_cast<GifPixelType>(clear));
    // Each rectangle's rows within the stored one, copied into place.
    std::size_t at = 0;
    for (const QRect& rect : job.Rects) {
        const int from = std::max(rect.left(), left), to = std::min(rect.right(), right);
        for (int y = rect.top(); y <= rect.bottom(); ++y, at += std::size_t(rect.width())) {
            if (y < top || y > bottom || from > to)
                continue;
            std::memcpy(pixels.data() + std::size_t(y - top) * width + std::size_t(from - left),
                        indexed.data() + at + std::size_t(from - rect.left()),
                        std::size_t(to - from + 1));
        }
    }

    // Encoded as a file of its own on the same screen and table, from which the frame's
    // part is taken: its control block, its image and its data.
    int error = 0;
    TGifFile gif(EGifOpen(&job.Bytes, ToVector, &error));
    if (!gif)
        throw Exception(GifError(error));
    EGifSetGifVersion(gif.get(), true);
    Check(EGifPutScreenDesc(gif.get(), Size.width(), Size.height(), 8, 0, Global->ScreenMap.get()),
          gif.get());
    const std::size_t start = job.Bytes.size();
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = job.DelayCs;
    control.TransparentColor = transparent ? clear : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
          gif.get());
    TColorMap own;
    if (palette == &local)
        own = local.Map(transparent);
    Check(EGifPutImageDesc(gif.get(), left, top, width, height, false, own.get()), gif.get());
    for (int y = 0; y < height; ++y)
        Check(EGifPutLine(gif.get(), pixels.data() + static_cast<std::size_t>(y) * width, width),
              gif.get());
    const std::size_t end = job.Bytes.size();
    gif.reset();
    job.Bytes.resize(end);
    job.Bytes.erase(job.Bytes.begin(), job.Bytes.begin() + static_cast<std::ptrdiff_t>(start));
}

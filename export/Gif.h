// Animated GIF through giflib. Each frame stores only the rectangle that changed since the
// frame before, its unchanged pixels transparent; the colours are exact (a frame whose
// colours the file's table lacks brings a table of its own); the animation loops. Frames
// are compressed on worker threads and written in order.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TGifWriter {
  public:
    // Takes each piece of the file in order; false when it could not be written.
    using TWrite = std::function<bool(const unsigned char* bytes, std::size_t size)>;
    struct TOptions {
        // Every frame stored whole, without transparency: the size to compare with.
        bool WholeFrames = false;
        // Compressing threads at most, started as frames wait; 0: one fewer than the
        // machine has, at most 16.
        int Threads = 0;
    };

    TGifWriter(TWrite write, QSize size, TOptions options);
    explicit TGifWriter(TWrite write, QSize size) : TGifWriter(std::move(write), size, {}) {}
    // Frames not yet written are dropped.
    ~TGifWriter();
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;

    // The next frame, of the writer's size, shown for delayMs (GIF keeps hundredths of a
    // second). changed: where it may differ from the frame before; the first frame is
    // whole whatever it says. Throws Exception when an earlier piece could not be written,
    // a frame needs more than 256 colours or no compressing thread could be started.
    void Add(const QImage& frame, const QRegion& changed, int delayMs);
    // Waits for every frame and ends the file; throws Exception as Add does.
    void Finish();
    int Frames() const { return FrameCount; }

    // Hundredths of a second for a frame time in milliseconds, as GIF holds it.
    static int Hundredths(int delayMs);

  private:
    struct TJob;
    struct TPalette;
    // Pixels of a frame's rectangles, kept for a later frame once written.
    struct TRoom {
        std::unique_ptr<QRgb[]> Pixels;
        std::size_t Size = 0;
    };
    void Start(const QImage& first);
    void Enqueue(std::unique_ptr<TJob> job);
    // One more compressing thread; false when none could be started.
    bool StartWorker();
    // Writes the frames that are done, in order; with wait, until at most `keep` remain.
    void Drain(std::size_t keep);
    void Work();
    // A worker's memory for a frame's indices, kept from frame to frame: fresh memory
    // of that size costs a fault a page, and giving it back a pause on every core.
    struct TScratch {
        std::vector<unsigned char> Indexed, Pixels;
    };
    void Encode(TJob& job, TScratch& scratch) const;
    void Put(const unsigned char* bytes, std::size_t size);

    TWrite Write;
    QSize Size;
    TOptions Options;
    QImage Previous;
    std::unique_ptr<TPalette> Global;
    int FrameCount = 0;
    bool Failed = false;
    std::string Failure;
    bool Finished = false;

    std::mutex Lock;
    std::condition_variable WorkReady; // a frame waits for a worker
    std::condition_variable FrameDone; // the frame Drain waits for is done
    const TJob* WaitingFor = nullptr;  // the frame Drain waits for
    int Idle = 0;                      // workers waiting for a frame
    int Woken = 0;                     // of them, told to take one and not yet up
    // In frame order; only the adding thread touches it, the workers each their job.
    std::deque<std::unique_ptr<TJob>> InFlight;
    std::deque<TJob*> Pending; // not yet taken by a worker
    // Rooms of frames written, for the frames to come; only the adding thread touches them.
    std::vector<TRoom> Spare;
    std::size_t SparePixels = 0;
    static constexpr std::size_t MaxSparePixels = std::size_t(1) << 22;
    bool Stopping = false;
    const std::size_t MaxWorkers;
    std::vector<std::thread> Workers; // only the adding thread touches it
};

// Where work may find the machine out of memory or threads, or a file system without what
// it prefers. A test makes a point run short, without a real limit or another file
// system, to see the work cope.
#pragma once

enum class TShortagePoint {
    StepIndex,   // the steps' index: a piece's, and the whole put together
    StepPlay,    // a piece of steps played on a worker
    StepJoin,    // a piece joined to the one before
    ThreadStart, // a worker thread started
    UnnamedFile, // an output's temporary made unnamed, as most file systems can
    MatchSearch, // a piece of the lines searched for every match of a find, or listed
    RowLog,      // a piece of the rows' history or chapters logged step by step
    VideoEncode, // a frame of a video encoded, on the encoder's thread
    Count,       // none: how many points there are
};

// Throws what running short there throws (std::bad_alloc; std::system_error for a
// thread) while a TShortage holds the point; nothing otherwise.
void MayRunShort(TShortagePoint point);
// True where the point runs short this pass, for a point told by an answer rather than an
// exception: an unnamed file is refused as a file system without them refuses it.
bool RunsShort(TShortagePoint point);

// While it lives, the point's next passes run short: so many, or every one.
class TShortage {
  public:
    static constexpr int Always = -1;
    explicit TShortage(TShortagePoint point, int passes = Always);
    ~TShortage();
    TShortage(const TShortage&) = delete;
    TShortage& operator=(const TShortage&) = delete;

  private:
    TShortagePoint Point;
};

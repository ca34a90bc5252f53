// A piece of a replay's steps and the work on it: played on a thread of its own from a
// state it may not know, then joined to the pieces before it. What the piece gives the
// steps it belongs to, and asks of them, goes through its host.
#pragma once

#include "playback/TextLog.h"
#include "playback/View.h"
#include "playback/steps/PieceIndex.h"
#include "playback/steps/Snapshots.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct TStepPiece {
    // The piece's steps are those whose lines lie in (First, Limit): First is a step's
    // pause line (the opening's for the first piece), Limit - 1 the next piece's First,
    // or the last line.
    std::int32_t First = 0, Limit = 0;
    // Its index until the whole is put together, and what stays of it then.
    TPieceIndex Index;
    int Steps = 0;
    std::int32_t LastLine = 0;
    bool EndsReplay = false;
    // Its lines could not be looked at; or not for want of memory.
    bool IndexFailed = false, IndexShort = false;
    // The number of its step 0 among all steps; set with the index.
    int Offset = 0;
    // After the end line: none of its steps are the replay's.
    bool Void = false;
    std::atomic<bool> Stop{false};

    // What its thread played from a state it did not know: the steps up to Forgot are
    // played again from the true state when the piece is joined (the last of them drew
    // text at a cursor it did not know); after it, partial snapshots, holding only what
    // the steps after drew.
    int Forgot = 0;
    TSnapshotList Partial;
    TSnapshot Final;
    // The message rows' texts of the steps after Forgot (from step 0 for the first
    // piece), which the piece knows: the rows are blanked at every step.
    TMessageLogger Messages;
    // Snapshot spacing and memory, within the piece's share of the bound.
    TSpacing Spacing;
    std::size_t Budget = 0;
    bool Full = false;
    // With the lock: its index is in; its steps are played (Done), or not: they cannot
    // be (Failed), or the machine ran out (Short).
    bool Indexed = false;
    bool Done = false, Failed = false, Short = false;
};

// The work on one replay: its pieces, and what their threads share.
struct TStepJob {
    std::shared_ptr<const TStringList> Lines;
    // The true state at the first piece's step 0: the opening, or where a job that asks
    // less took over.
    TStepState Opening;
    std::vector<std::unique_ptr<TStepPiece>> Pieces;
    std::atomic<bool> Cancel{false};
    std::size_t Budget = 0;
    // With the lock: pieces whose index is in, and joined, and whether a thread is
    // joining. Every index is looked for before any piece is played: the index waits for
    // no piece's steps.
    int Indexed = 0;
    int Joined = 0;
    bool Joining = false;
    // Put in for a job that ran short: one piece on one thread.
    bool Lesser = false;
    // The number of the first piece's step 0 among all steps, known from the start (its
    // Offset is set with the index, which that piece does not wait for).
    int StartStep = 0;
    // The true state at the first step of the next piece to join; the joining thread's.
    TStepState Start;
    // The message history is kept while the steps are counted: the pieces' logs joined
    // in order, with the steps the joins play; Logged is the last step it holds (-1:
    // none). The joining thread's.
    bool Messages = false;
    TMessageLogger History;
    int Logged = -1;
};

// The steps a piece belongs to, as its work sees them; each call takes their lock.
class TPieceHost {
  public:
    virtual ~TPieceHost() = default;
    // The first piece reached the step (numbered among all steps).
    virtual void Reached(int step) = 0;
    // The first piece's snapshots made since last time, put among the steps' own: only
    // when that costs no wait, unless told to wait. Nothing when it would have waited;
    // otherwise whether there was room (none: the piece makes no more).
    virtual std::optional<bool> PutSnapshots(TStepPiece& first, std::vector<TSnapshot>& waiting,
                                             bool wait) = 0;
    // The step and the line of the last snapshot made.
    virtual std::pair<int, std::int32_t> LastSnapshot() = 0;
    // A state the join played from the true one, kept as a snapshot as the bound allows.
    virtual void AddSnapshot(const TStepJob& job, int step, TStepState state) = 0;
    // The joined piece's partial snapshots, each over base, kept as the bound allows.
    virtual void AddPartials(const TStepJob& job, TStepPiece& piece,
                             const std::shared_ptr<const TSnapshot>& base) = 0;
    // A partial snapshot as the true state of its step, over base; false when the
    // piece's guesses do not hold there.
    virtual bool Resolve(TSnapshot& partial, const TStepState& base, int step) const = 0;
};

// Plays an indexed piece, the index-th of its job: the first from the true state at its
// start, the others from a state not known, keeping only what they draw.
void PlayPiece(TStepJob& job, TStepPiece& piece, int index, TPieceHost& host);
// Joins a piece played to the true state the one before it ended in (job.Start); more:
// a piece of the replay follows, which starts where it ends.
void JoinPiece(TStepJob& job, TStepPiece& piece, bool more, TPieceHost& host);

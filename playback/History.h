// What rows of the screen showed, step by step: the message history (both message rows,
// every text they showed) and the chapters of a watched row (each step where its text
// changes).
#pragma once

#include "playback/Steps.h"
#include "playback/TextLog.h"
#include "playback/View.h"
#include "screen/Geometry.h"

#include <atomic>
#include <string>
#include <vector>

// Logs what the rows showed at every step of a replay whose steps are counted: the
// message rows into messages, and the watched row (a screen row from 1) into chapters,
// each when given. The steps are cut into pieces played on threads of their own, each
// from the snapshot at its start, of pieceSteps steps at least. False when stop was set
// (the logs are then partial).
bool LogRows(TSteps& steps, TTextLog* messages, int watchRow, TTextLog* chapters,
             const std::atomic<bool>* stop = nullptr, int threads = 0, int pieceSteps = 256);

// The time label's text at a step, UTF-8, on one line.
std::string StepTimeText(TSteps& steps, int step);
// Text for one field of a tab-separated line: tabs, line ends and other control
// characters become spaces.
std::string FieldText(std::string text);

// The step of the nearest mark after the step (backwards: before it) among two sorted
// lists of steps; -1 when there is none.
int NeighbourStep(const std::vector<int>& a, const std::vector<int>& b, int step, bool backwards);

#pragma once

#include "documents/report/report.h"

class AttendanceBook;

// Attendance sheets to be signed by the participants.

// One class: its date, time, place, subject and instructor, then a row per
// participant with a signature cell, and the instructor's signature line.
report::Report ClassAttendanceSheet(const AttendanceBook& book, int cls);

// The whole cycle: a row per participant, a signature cell per class. The
// classes go into blocks of SheetClassesPerPage columns; each block starts on
// a new page with the participants' names again, and its column headings
// repeat on every page of the block.
report::Report CycleAttendanceSheet(const AttendanceBook& book);
inline constexpr int SheetClassesPerPage = 7;

// In both, a recorded absence shows "nb" in the participant's cell and a
// resigned participant is marked "(rezygnacja)" with his cells struck out.

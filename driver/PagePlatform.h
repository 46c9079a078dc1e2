// What only a web page offers, beside the platform interface (Platform.h),
// implemented by the browser's backend: the page's query string, its result
// element, a frame loop driven by the display, and the start and end screens
// that wait for the viewer.
#pragma once

#include <cstdint>
#include <string>

// The value of name in the page's query string; empty when it is absent.
std::string PageQueryValue(const char* name);

// Appends a line to the page's <pre id="result">.
void WriteResultLine(const std::string& line);

// Calls frame once per display refresh until StopFrameLoop.
void RunFrameLoop(void (*frame)());
void StopFrameLoop();

// Browsers start sound only after a gesture: shows the start screen until the
// music is decoded and the viewer clicks or presses a key, then calls start.
// Where the page may play sound at once, start comes without the screen.
void WaitForViewer(void (*start)());

// Shows the end screen; its play-again button calls again.
void ShowEndScreen(void (*again)());

// The show's TimeMs of the frame on screen and whether edit mode is on, for
// the page's reports.
void PublishShowState(int32_t timeMs, bool editMode);

// Replaces the show by a line of text (a failure the viewer should see).
void ShowPageMessage(const char* text);

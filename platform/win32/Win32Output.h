// Where the program's lines go. quicksilver.exe is a program of the windows
// subsystem, so a double-click opens the show alone, without a console; its
// lines (one per failure) still reach whoever can read them.
#pragma once

#include <string>

// Standard output and error stay where the starter pointed them (a file or a
// pipe); otherwise they go to the console of the program that started this
// one (a command prompt); without one they are kept, and whatever is still
// unread when the program ends is shown in a message box. Called first by
// InitPlatform; later calls change nothing.
void SetUpOutput();

// A failure line on standard output.
void PrintLine(const std::string& line);

// Plain words for a person on standard error, written before the failure's
// line: where both streams are kept for the message box, they come first in
// it.
void PrintAdvice(const std::string& words);

// A failure the show runs on after (the music cannot be played): the line on
// standard output, and drawn on the window for NoticeSeconds so the viewer
// learns why the show is silent; not shown again at the end.
constexpr int NoticeSeconds = 10;
void PrintNotice(const std::string& line);

// The notice to draw now, or an empty text once its time is over.
std::wstring CurrentNotice();

// The same text as UTF-16, for the system's calls.
std::wstring WideText(const std::string& text);

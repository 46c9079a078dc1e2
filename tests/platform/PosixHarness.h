// What the Linux backends' harnesses share: standard output captured through
// a file, and the process narrowed to one processor and back.
#pragma once

#include <string>

void BeginPosixCapture();
std::string EndPosixCapture();
bool UseOnePosixProcessor(bool one);

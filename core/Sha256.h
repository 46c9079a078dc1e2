// SHA-256 (FIPS 180-4) of a byte string, as 64 lowercase hexadecimal digits.
// The browser build's check mode prints it for every frame file it makes, so
// its frames can be compared with the files of the native renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Sha256Hex(const uint8_t* data, size_t size);
